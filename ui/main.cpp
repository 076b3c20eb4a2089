// tscsim: the window program. One window, Form1; the program ends when it is
// closed.
#include <memory>

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "fileio/Process.h"
#include "model/FloatEnvironment.h"
#include "ui/common/Application.h"
#include "ui/common/ErrorBox.h"
#include "ui/Unit1.h"

int main(int argc, char** argv)
{
    PrepareProcess();
    TApplication application(argc, argv);
    // After the application object: loading the platform plugins may have
    // touched the floating-point control word.
    SetFloatEnvironment();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tscsim.svg")));
    // The task bar takes the name and icon from tscsim.desktop.
    QGuiApplication::setDesktopFileName(QStringLiteral("tscsim"));
    // The file dialogs and the error box's button in the user's language, as
    // the system's own dialogs would be.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    std::unique_ptr<TForm1> Form1;
    RunGuarded(nullptr, [&] { Form1 = std::make_unique<TForm1>(); });
    if (!Form1)
        return 0;
    Form1->show();
    QApplication::exec();
    return 0;
}
