#pragma once

#include "config/TerminalConfig.h"
#include "ui/TankTableModel.h"

#include <array>
#include <map>
#include <optional>

#include <QColor>
#include <QWidget>

class QPalette;

namespace dravik::ui {

class TTankGauge;

// The colours of the gauges on a palette: a set for a light background and one for a dark, each
// line at least 4.5:1 against the background and against the band it may cross.
struct TGaugeLook {
    QColor Background;
    QColor Line;     // Hmin, Hmax and «Авария» of an enabled tank
    QColor Band;     // from Hmin to Hmax of an enabled tank
    QColor Disabled; // the lines of a disabled tank
    QColor DisabledBand;
    QColor Refused; // a level the write would refuse
    QColor Ghost;   // what the controller holds, where it differs

    static TGaugeLook For(const QPalette& palette);
};

// The sixteen tanks as gauges from 0 to 100 %, one a row: the band from Hmin to Hmax, the three
// levels as lines («Авария» the thick one), a disabled tank grey, a level the write would refuse
// red, and, after a comparison that differs, the controller's levels as lines in the lower half
// of the bar, under the window's. A picture only: values are typed in the table. Each gauge tells
// its values in its tooltip and to a screen reader (its accessible description).
class TTankGauges : public QWidget {
    Q_OBJECT

public:
    explicit TTankGauges(QWidget* parent = nullptr);

    // The tanks as the view shows them; none: the view is empty.
    void ShowTanks(const std::optional<TTankRecords>& tanks);
    // The levels the write would refuse, by tank, as the table marks them.
    void ShowProblems(const std::map<int, TCellProblem>& problems);
    // What the controller holds, drawn where it differs; none: nothing to compare with.
    void ShowController(const std::optional<TTankRecords>& held);

    // One gauge, for tests and the tooltip's text: as a screen reader hears it.
    QString Description(int tank) const;

private:
    void Update();

    std::array<TTankGauge*, TankCount> Gauges{};
    std::optional<TTankRecords> Tanks;
    std::optional<TTankRecords> Held;
    std::map<int, TCellProblem> Problems;
};

} // namespace dravik::ui
