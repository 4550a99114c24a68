/*
 * Builds the help window: the guide is read as Markdown from a resource compiled into the program
 * and shown in a text browser that opens external links, with a close button and an «О программе»
 * button beneath it. Close reaches the button box's rejected signal, which closes the window; the
 * about button opens a message box of the version and licence.
 */
#include "ui/HelpWindow.h"

#include "base/Version.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace dravik::ui {
namespace {

const char* const GuideResource = ":/help/guide-ru.md";
constexpr QSize GuideSize(640, 560);

QString Guide() {
    QFile file(QString::fromLatin1(GuideResource));
    // When the resource cannot be opened, the window still opens and shows a Russian sentence
    // saying the guide was not found.
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("Руководство не найдено в программе.");
    }
    // The whole resource is read at once and taken as UTF-8.
    return QString::fromUtf8(file.readAll());
}

} // namespace

THelpWindow::THelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), tbGuide(new QTextBrowser(this)),
      btnAbout(new QPushButton(QStringLiteral("О программе"), this)) {
    setObjectName(QStringLiteral("fmHelp"));
    setWindowTitle(QStringLiteral("Справка"));
    tbGuide->setObjectName(QStringLiteral("tbGuide"));
    tbGuide->setAccessibleName(QStringLiteral("Руководство пользователя"));
    tbGuide->setOpenExternalLinks(true);
    tbGuide->setMarkdown(Guide());
    btnAbout->setObjectName(QStringLiteral("btnAbout"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // HelpRole lets the button box place the about button by the platform's layout for help
    // buttons, apart from Close.
    buttons->addButton(btnAbout, QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    connect(btnAbout, &QPushButton::clicked, this, &THelpWindow::ShowAbout);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tbGuide);
    layout->addWidget(buttons);
    resize(GuideSize);
}

QString THelpWindow::AboutText() {
    // %1 takes the program's version; ShowAbout sets the box to rich text, so the tags format it.
    return QStringLiteral("<p><b>dravik_conf %1</b></p>"
                          "<p>Настройка контроллера резервуаров по последовательной линии и по "
                          "сети (Modbus RTU).</p>"
                          "<p>© 2026 разработчики dravik_conf. Лицензия MIT: программу можно "
                          "свободно использовать, изменять и распространять; она поставляется "
                          "без каких-либо гарантий.</p>")
        .arg(QString::fromLatin1(ProgramVersion));
}

// Not modal for the application: the guide stays readable while the box is open.
void THelpWindow::ShowAbout() {
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("О программе"),
                                AboutText(), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("mbAbout"));
    // Each click makes a new box, and this deletes it when it closes, so closed boxes do not pile
    // up under the window.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::RichText);
    box->open();
}

} // namespace dravik::ui
