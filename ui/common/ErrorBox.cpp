#include "ui/common/ErrorBox.h"

#include <exception>
#include <new>

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include "model/FloatEnvironment.h"

namespace {

void ShowRealBox(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

TErrorBoxShower& Shower()
{
    static TErrorBoxShower shower = ShowRealBox;
    return shower;
}

}  // namespace

void SetErrorBoxShower(TErrorBoxShower shower) { Shower() = shower ? std::move(shower) : ShowRealBox; }

QString ApplicationTitle(const QString& executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString ApplicationTitle()
{
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    return ApplicationTitle(path);
}

QString ErrorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

void ShowErrorBox(QWidget* parent, const QString& message)
{
    Shower()(parent, ApplicationTitle(), ErrorBoxText(message));
}

void ShowCurrentException(QWidget* parent)
{
    QString message;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        message = QStringLiteral("メモリが不足しています");
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = QStringLiteral("予期しないエラーが発生しました");
    }
    // A fault may have left the control word or flags disturbed.
    SetFloatEnvironment();
    ShowErrorBox(parent, message);
}

void RunGuarded(QWidget* parent, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        ShowCurrentException(parent);
    }
}
