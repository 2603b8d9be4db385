# The file splitter's tests, built from this folder like a layer's.
kavoth_test_layer(test_split split kavoth_split)
