#pragma once

class QAction;
class QLabel;
class QToolBar;
class QTreeWidget;

namespace dravik::ui {

class TConfigView;
class TfmTraffic;
class TTrafficKeeper;
class THelpWindow;

// The main window's fixed controls, made once with the window and owned by it (Qt's parents).
// The window reaches them here, and tests through the window's one accessor; their object names
// are the ones screenshots and findChild use.
struct TMainControls {
    QToolBar* ToolBar1 = nullptr;
    QAction* acIcRead = nullptr;
    QAction* acIcWrite = nullptr;
    QAction* acIcCompare = nullptr;
    QAction* acConfig = nullptr;
    QAction* acWriteToFile = nullptr;
    QAction* acLoadFromFile = nullptr;
    QAction* acTraffic = nullptr; // shows «Журнал обмена»
    QAction* acHistory = nullptr; // shows «История», the kept configurations
    QAction* acHelp = nullptr;    // shows «Справка», the user's guide
    QTreeWidget* tvConfig = nullptr;
    QLabel* lblConfigCaption = nullptr;
    QLabel* lblLastResult = nullptr; // the port with its device, and the last command's result
    TConfigView* View = nullptr;     // pcConfig: the grid and the script, the editing itself
    TTrafficKeeper* Traffic = nullptr; // what «Журнал обмена» shows, kept from the start
    TfmTraffic* fmTraffic = nullptr; // made when first asked for
    THelpWindow* fmHelp = nullptr;   // made when first asked for
};

} // namespace dravik::ui
