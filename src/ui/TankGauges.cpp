#include "ui/TankGauges.h"

#include <algorithm>

#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

namespace dravik::ui {
namespace {

constexpr int DarkBelow = 128; // the background's lightness under which the light lines are used
constexpr int LevelMax = 100;  // a gauge runs from 0 to 100 %
constexpr int RowPadding = 2;  // above and below the tank's number
constexpr int LabelGap = 4;    // between the number and its bar
constexpr int BarMargin = 1;
constexpr int MinimumBarWidth = 60;
constexpr int MinimumRowHeight = 4; // a squeezed column still shows sixteen bars
constexpr int ThinLine = 1;
constexpr int AlarmLine = 3; // «Авария» stands out by its width, not by a colour of its own
constexpr int GhostLine = 2;
constexpr int GhostPercent = 50; // of the bar's height, under the window's own levels
const QString WidestNumber = QStringLiteral("16");

// The colours, measured against the common backgrounds (white, #f0f0f0; #1e1e1e to #3c3c3c)
// and against the bands they cross.
const TGaugeLook LightLook{{},
                           QColor(0x1a, 0x1a, 0x1a),
                           QColor(0xdc, 0xe8, 0xf7),
                           QColor(0x6a, 0x6a, 0x6a),
                           QColor(0xec, 0xec, 0xec),
                           QColor(0xb8, 0x00, 0x00),
                           QColor(0x1d, 0x5b, 0xb5)};
const TGaugeLook DarkLook{{},
                          QColor(0xf0, 0xf0, 0xf0),
                          QColor(0x26, 0x3d, 0x55),
                          QColor(0xab, 0xab, 0xab),
                          QColor(0x30, 0x30, 0x30),
                          QColor(0xff, 0x99, 0x99),
                          QColor(0x8a, 0xb4, 0xff)};

QString Levels(const TTankRecord& tank) {
    QString text =
        QStringLiteral("Hmin %1, Hmax %2, Авария %3").arg(tank.hmin).arg(tank.hmax).arg(tank.hhigh);
    return tank.active != 0 ? text : text + QStringLiteral(", отключён");
}

int LabelWidth(const QFontMetrics& metrics) {
    return metrics.horizontalAdvance(WidestNumber) + LabelGap;
}

} // namespace

TGaugeLook TGaugeLook::For(const QPalette& palette) {
    const QColor background = palette.color(QPalette::Base);
    TGaugeLook look = background.lightness() < DarkBelow ? DarkLook : LightLook;
    look.Background = background;
    return look;
}

// One tank's gauge: a widget of its own, so that a screen reader finds it with its description.
class TTankGauge : public QWidget {
public:
    struct TState {
        std::optional<TTankRecord> Tank; // none: no tanks shown
        std::optional<TTankRecord> Held; // the controller's, where it differs
        int RefusedColumn = -1;          // the table's column of the level refused
    };

    TTankGauge(int number, QWidget* parent) : QWidget(parent), Number(number) {
        setAccessibleName(QStringLiteral("Резервуар %1").arg(number));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    void Set(const TState& state, const QString& description) {
        State = state;
        setToolTip(description);
        setAccessibleDescription(description);
        update();
    }

    QSize sizeHint() const override {
        return {LabelWidth(fontMetrics()) + MinimumBarWidth,
                fontMetrics().height() + 2 * RowPadding};
    }
    QSize minimumSizeHint() const override {
        return {LabelWidth(fontMetrics()) + MinimumBarWidth, MinimumRowHeight};
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        const TGaugeLook look = TGaugeLook::For(palette());
        painter.fillRect(rect(), look.Background);
        const bool enabled = State.Tank && State.Tank->active != 0;
        const QColor ink = enabled ? look.Line : look.Disabled;
        const QRect bar = PaintFrame(painter, ink);
        if (!State.Tank) {
            return;
        }
        const int ghostHeight = State.Held ? bar.height() * GhostPercent / LevelMax : 0;
        const QRect own = bar.adjusted(0, 0, 0, -ghostHeight);
        PaintLevels(painter, own, enabled ? look.Band : look.DisabledBand, ink, look.Refused);
        if (State.Held) {
            const QRect ghost(own.left(), own.bottom() + 1, own.width(), ghostHeight);
            const QPen pen(look.Ghost, GhostLine);
            for (const int level : {State.Held->hmin, State.Held->hmax, State.Held->hhigh}) {
                DrawLevel(painter, ghost, level, pen);
            }
        }
    }

private:
    // The tank's number and its bar's outline; gives the bar.
    QRect PaintFrame(QPainter& painter, const QColor& ink) {
        const int label = LabelWidth(fontMetrics());
        // Crisp digits in the ink alone, as the lines are: every pixel is one of the look's
        // colours.
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setPen(ink);
        painter.drawText(QRect(0, 0, label - LabelGap, height()), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(Number));
        const QRect bar(label, BarMargin, width() - label - BarMargin, height() - 2 * BarMargin);
        painter.drawRect(bar.adjusted(0, 0, -1, -1));
        return bar;
    }

    // The band from Hmin to Hmax and the three levels, the refused one in its colour.
    void PaintLevels(QPainter& painter, const QRect& own, const QColor& band, const QColor& ink,
                     const QColor& refused) {
        const TTankRecord& tank = *State.Tank;
        if (tank.hmin < tank.hmax) {
            painter.fillRect(QRect(QPoint(X(own, tank.hmin), own.top() + 1),
                                   QPoint(X(own, tank.hmax), own.bottom() - 1)),
                             band);
        }
        const auto colour = [&](int column) {
            return column == State.RefusedColumn ? refused : ink;
        };
        DrawLevel(painter, own, tank.hmin, QPen(colour(TankTableModel::ColHmin), ThinLine));
        DrawLevel(painter, own, tank.hmax, QPen(colour(TankTableModel::ColHmax), ThinLine));
        DrawLevel(painter, own, tank.hhigh, QPen(colour(TankTableModel::ColHhigh), AlarmLine));
    }

    // Where a level lies on the bar; a level outside 0..100 sits at the rim.
    static int X(const QRect& bar, int level) {
        return bar.left() + std::clamp(level, 0, LevelMax) * (bar.width() - 1) / LevelMax;
    }

    static void DrawLevel(QPainter& painter, const QRect& band, int level, const QPen& pen) {
        painter.setPen(pen);
        const int x = X(band, level);
        painter.drawLine(x, band.top(), x, band.bottom());
    }

    int Number;
    TState State;
};

TTankGauges::TTankGauges(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TankGauges"));
    setAccessibleName(QStringLiteral("Уровни резервуаров"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < TankCount; ++i) {
        Gauges.at(static_cast<size_t>(i)) = new TTankGauge(i + 1, this);
        layout->addWidget(Gauges.at(static_cast<size_t>(i)));
    }
    layout->addStretch(1); // a tall column keeps the rows as high as the font needs
    Update();
}

void TTankGauges::ShowTanks(const std::optional<TTankRecords>& tanks) {
    Tanks = tanks;
    Update();
}

void TTankGauges::ShowProblems(const std::map<int, TCellProblem>& problems) {
    Problems = problems;
    Update();
}

void TTankGauges::ShowController(const std::optional<TTankRecords>& held) {
    Held = held;
    Update();
}

QString TTankGauges::Description(int tank) const {
    const QString name = QStringLiteral("Резервуар %1: ").arg(tank + 1);
    const auto index = static_cast<size_t>(tank);
    if (!Tanks) {
        return name + QStringLiteral("нет данных");
    }
    QString text = name + Levels(Tanks->at(index));
    if (Held && Held->at(index) != Tanks->at(index)) {
        text += QStringLiteral("; в контроллере: ") + Levels(Held->at(index));
    }
    if (const auto problem = Problems.find(tank); problem != Problems.end()) {
        text += QStringLiteral("\n") + problem->second.Text;
    }
    return text;
}

void TTankGauges::Update() {
    for (int i = 0; i < TankCount; ++i) {
        const auto index = static_cast<size_t>(i);
        TTankGauge::TState state;
        if (Tanks) {
            state.Tank = Tanks->at(index);
            if (Held && Held->at(index) != Tanks->at(index)) {
                state.Held = Held->at(index);
            }
        }
        if (const auto problem = Problems.find(i); problem != Problems.end()) {
            state.RefusedColumn = problem->second.Column;
        }
        Gauges.at(index)->Set(state, Description(i));
    }
}

} // namespace dravik::ui
