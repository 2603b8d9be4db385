# The MP3 encoder's tests, built from this folder like a layer's.
kavoth_test_layer(test_encoder encoder kavoth_encoder)
