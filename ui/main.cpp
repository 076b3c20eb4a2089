// tscsim: the window program. Form1 alone, the program ending when it is
// closed; or, with --analysis [FILE...], the analysis window with those
// curves loaded.
#include <memory>

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

#include "fileio/Process.h"
#include "model/FloatEnvironment.h"
#include "ui/Unit1.h"
#include "ui/analysis/AnalysisWindow.h"
#include "ui/common/Application.h"
#include "ui/common/ErrorBox.h"
#include "ui/launcher/AnalysisLauncher.h"

namespace ui {
namespace {

int RunAnalysisWindow(const QStringList& files)
{
    std::unique_ptr<TAnalysisWindow> window;
    RunGuarded(nullptr, [&] { window = std::make_unique<TAnalysisWindow>(); });
    if (!window)
        return 0;
    window->show();
    if (!files.isEmpty())
        window->OpenFiles(files);
    QApplication::exec();
    return 0;
}

int Main(int argc, char** argv)
{
    fileio::PrepareProcess();
    TApplication application(argc, argv);
    // After the application object: loading the platform plugins may have
    // touched the floating-point control word.
    model::SetFloatEnvironment();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tscsim.svg")));
    // The file dialogs and the error box's button in the user's language, as
    // the system's own dialogs would be.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    // Qt's own options are gone from the arguments by now.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1 && arguments[1] == QStringLiteral("--analysis")) {
        // The task bar takes the name and icon from tscsim-analysis.desktop.
        QGuiApplication::setDesktopFileName(QStringLiteral("tscsim-analysis"));
        return RunAnalysisWindow(arguments.mid(2));
    }
    // The task bar takes the name and icon from tscsim.desktop.
    QGuiApplication::setDesktopFileName(QStringLiteral("tscsim"));

    std::unique_ptr<TForm1> Form1;
    RunGuarded(nullptr, [&] { Form1 = std::make_unique<TForm1>(); });
    if (!Form1)
        return 0;
    // The analysis window opens only when asked for from Form1.
    new TAnalysisLauncher(Form1.get());
    Form1->show();
    QApplication::exec();
    return 0;
}

}  // namespace
}  // namespace ui

int main(int argc, char** argv)
{
    return ui::Main(argc, argv);
}
