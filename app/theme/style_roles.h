// Looks the one application style sheet gives by dynamic property. A widget marked here takes its
// colours from the theme in force at every re-polish, so a theme change restyles it with the single
// application style sheet and nothing keeps a colour from the theme it was made under.
#pragma once

class QColor;
class QVariant;
class QWidget;

namespace tolvara {

// The colour of a text, as the property "tlText".
enum class TextTone { text, muted, faint, accent, danger, warning, success, info, onAccent };

void setTextTone(QWidget* widget, TextTone tone);

// Colours a text: by its tone when the colour is one of the text tokens of the theme in force, so
// it follows later theme changes; any other colour is fixed on the widget itself.
void setTextColour(QWidget* widget, const QColor& colour);

// Sets a property the style sheet selects on and re-polishes the widget when its value changed
// (the style sheet reads dynamic properties only when a widget is polished).
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value);

// Installs, once, the application style that draws check box indicators from the tokens in
// force, readable in both themes, and the frame that rings the text field holding the focus.
void installTokenStyle();

}  // namespace tolvara
