#include "extras/views/SettingsWindowController.h"

#include <QWidget>

namespace tevra {

QWidget* SettingsWindowController::makeWindow(AppState&, SeasonEngine&) {
    auto* window = new QWidget;
    window->setWindowTitle("Tevra Settings");
    window->resize(640, 480);
    return window;
}

}  // namespace tevra
