/*
 * Shows an error dialog with OK alone, left where its constructor centred it.
 */
#include "ui/kit/ErrorDisplay.h"

#include "ui/kit/Placement.h"

namespace tagablage::ui {

void ShowErrorMessage(const std::string& text) {
    ShowPlacedDialog(CreateMessageDialog(text, MsgDlgType::Error, mbOK), PlaceAsCreated, 0, 0, PlacementContext{});
}

}  // namespace tagablage::ui
