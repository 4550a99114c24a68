#pragma once

namespace dravik::ui {
class TfmMain;
}

namespace dravik::app {

// A configuration file named on the command line (the file manager's "open with", or
// `dravik_conf FILE`) is loaded into the window as «Загрузить из файла» loads it, once the
// window shows. argv is as Qt left it, without its own options.
void OpenFileAtStart(ui::TfmMain& window, int argc, char* argv[]);

} // namespace dravik::app
