// The configuration file's type as a desktop sees it once the package has installed its type
// definition and the type database has been rebuilt: the program's files (found by their
// document element, with or without a declaration) are its own, other programs' *.cfg files are
// not. A program of its own: Qt reads the type database once per process, from the folders named
// before it is first used.
#include "config/ConfigFile.h"
#include "support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QMimeDatabase>
#include <gtest/gtest.h>

namespace dravik::test {
namespace {

const std::string ConfigType = "application/x-dravik-cfg";
// The desktop's common types, which the package's type joins in one database.
const char* const FreedesktopTypes = "/usr/share/mime/packages/freedesktop.org.xml";

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string TypeOf(const std::string& path) {
    return QMimeDatabase().mimeTypeForFile(QString::fromStdString(path)).name().toStdString();
}

TEST(MimeTypeTest, TheProgramsFilesAreItsOwnAndOthersAreNot) {
    const TTempFolder files;
    TTerminalConfig config;
    config.Tanks[2] = {1, 10, 50, 60};
    SaveConfigFile(files.File("saved.cfg"), config);
    WriteText(files.File("bare.cfg"), "<configure><TANKS/></configure>");
    WriteText(files.File("other.cfg"), "<?xml version=\"1.0\"?>\n<settings/>\n");
    WriteText(files.File("ini.cfg"), "[conn]\nport=1\n");

    EXPECT_EQ(TypeOf(files.File("saved.cfg")), ConfigType);
    EXPECT_EQ(TypeOf(files.File("bare.cfg")), ConfigType);
    EXPECT_NE(TypeOf(files.File("other.cfg")), ConfigType);
    EXPECT_NE(TypeOf(files.File("ini.cfg")), ConfigType);
    EXPECT_TRUE(QMimeDatabase()
                    .mimeTypeForName(QString::fromStdString(ConfigType))
                    .inherits(QStringLiteral("application/xml")));
}

} // namespace

std::unique_ptr<TTempFolder> DataFolder; // what the package installs under /usr/share

} // namespace dravik::test

int main(int argc, char* argv[]) {
    testing::InitGoogleTest(&argc, argv);
    using dravik::test::DataFolder;
    DataFolder = std::make_unique<dravik::test::TTempFolder>();
    const std::filesystem::path packages = DataFolder->Path + "/mime/packages";
    std::filesystem::create_directories(packages);
    std::filesystem::copy_file(DRAVIK_MIME_FILE, packages / "dravik_conf.xml");
    std::filesystem::copy_file(dravik::test::FreedesktopTypes, packages / "freedesktop.org.xml");
    // The package's install builds the cache a desktop reads, as this does.
    const std::string update = "update-mime-database '" + DataFolder->Path + "/mime'";
    if (std::system(update.c_str()) != 0) {
        std::fprintf(stderr, "%s failed\n", update.c_str());
        return 1;
    }
    qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(DataFolder->Path));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(DataFolder->Path + "/home"));
    const QCoreApplication application(argc, argv);
    const int status = RUN_ALL_TESTS();
    DataFolder.reset();
    return status;
}
