#pragma once
// The look of the data fields (the dialogs' edit fields, lists and folder
// trees) that follows the track list: its typeface and style, its text
// colour and its background. The dialogs' `ApplyLook` all come here, so a
// field looks the same in every dialog.
//
// UI thread only.

#include <QColor>
#include <QFont>

#include <initializer_list>

class QWidget;

namespace kavoth::controls {

// Whether the fields take the chosen font's size or keep their own (the
// device lists and the name field stay readable at their design size).
enum class FieldSize { Chosen, Own };

// Gives every field the typeface, weight, slant, underline and strike-out of
// `font` (and its size unless `size` says Own), the text colour `text` and
// the background `background`.
void ApplyDataFieldLook(std::initializer_list<QWidget*> fields, const QFont& font,
                        const QColor& text, const QColor& background,
                        FieldSize size = FieldSize::Chosen);

} // namespace kavoth::controls
