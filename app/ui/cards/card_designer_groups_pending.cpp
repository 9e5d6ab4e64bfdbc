// Until the designer's layer controls are built, the groups add nothing.
#include "ui/cards/card_designer_context.h"

namespace tolvara {

void addBackgroundControls(CardDesignerContext&, const CardDesign&, QVBoxLayout*) {}
void addCoverControls(CardDesignerContext&, const CardDesign&, QVBoxLayout*) {}
void addWaveformControls(CardDesignerContext&, const CardDesign&, QVBoxLayout*) {}
void addTextControls(CardDesignerContext&, const CardDesign&, QVBoxLayout*) {}
void addLayoutControls(CardDesignerContext&, const CardDesign&, QVBoxLayout*) {}

}  // namespace tolvara
