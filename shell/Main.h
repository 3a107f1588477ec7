#pragma once

#include "platform/FormatSettings.h"
#include "platform/Guard.h"
#include "platform/SystemClock.h"
#include "shell/ReplyQueue.h"

#include <QList>
#include <QString>

#include <memory>

#include "widgets/TForm.h"

class LanguageSelection;
class MessagePresenter;
class SettingsFiles;
class TBitBtn;
class TClientSocket;
class TComboBox;
class TDateTimePicker;
class TEdit;
class TLabel;
class TLMDFileOpenEdit;
class TLMDSpinEdit;
class TMonthCalendar;
class TPageControl;
class TRxClock;
class TsuiForm;
class TSpeedButton;
class TTabSheet;
class TTimer;
class TsmlFormLangRes;
namespace Commands {
enum class Action : int;
}

// The main window: the connection, the three schedule pages, the immediate actions and the language.
// It owns every component on it and keeps them, in the order they were built, in components().
// Every handler runs through the guard, which shows what it throws in the error box.
//
// Built in MainLayout.cpp (the controls in the order the first translation pass writes them, their
// places and built-in values, and which handler each event runs); the handlers are in Main.cpp.
class TShutdown : public TForm {
    Q_OBJECT

public:
    // directory: where the program's files live (the executable's directory, ending with "/").
    // presenter: shows the message and error boxes; it must outlive the window.
    // clock: where the window reads the date and time (its clocks, today's date); it must outlive the window.
    TShutdown(const QString& directory, MessagePresenter& presenter, const Clock& clock = systemClock(),
              QWidget* parent = nullptr);
    ~TShutdown() override;

    const QString& directory() const { return m_directory; }

    const FormatSettings& formatSettings() const { return m_formatSettings; }
    // Regional settings are read from the system at start and on every locale change; this pins others.
    void setFormatSettings(const FormatSettings& settings);

    // The components, each named (objectName) as language files and the layout tests name it.
    TsuiForm* suiForm1 = nullptr;
    TPageControl* Valasztas = nullptr;
    TTabSheet* Time = nullptr;
    TMonthCalendar* Calendar = nullptr;
    TDateTimePicker* Idopont = nullptr;
    TBitBtn* Set1 = nullptr;
    TBitBtn* Canc1 = nullptr;
    TBitBtn* Save1 = nullptr;
    TRxClock* RxClock2 = nullptr;
    TTabSheet* CountDown = nullptr;
    TBitBtn* Set2 = nullptr;
    TBitBtn* Canc2 = nullptr;
    TBitBtn* Save2 = nullptr;
    TLMDSpinEdit* CD1 = nullptr;
    TLMDSpinEdit* CD2 = nullptr;
    TLMDSpinEdit* CD3 = nullptr;
    TRxClock* RxClock1 = nullptr;
    TTabSheet* IPing = nullptr;
    TLabel* infoPing = nullptr;
    TLabel* infoCheck = nullptr;
    TLMDFileOpenEdit* eleres = nullptr;
    TLMDSpinEdit* PingTime = nullptr;
    TBitBtn* Set3 = nullptr;
    TBitBtn* Canc3 = nullptr;
    TBitBtn* Save3 = nullptr;
    TTabSheet* Veszhelyzet = nullptr;
    TBitBtn* PowerOff = nullptr;
    TBitBtn* ShutDown = nullptr;
    TBitBtn* ReBoot = nullptr;
    TBitBtn* LogOff = nullptr;
    TBitBtn* Hibernate = nullptr;
    TBitBtn* LockWS = nullptr;
    TBitBtn* SSOn = nullptr;
    TBitBtn* BitBtn1 = nullptr;
    TBitBtn* SDMenu = nullptr;
    TBitBtn* BitBtn2 = nullptr;
    TBitBtn* mon1 = nullptr;
    TBitBtn* mon0 = nullptr;
    TBitBtn* clipb = nullptr;
    TBitBtn* recbin = nullptr;
    TBitBtn* close_ = nullptr; // named "close"; the member name would hide QWidget::close()
    TBitBtn* eject = nullptr;
    TSpeedButton* SpeedButton1 = nullptr;
    TBitBtn* Save4 = nullptr;
    TBitBtn* Suspend = nullptr;
    TTabSheet* Kapcs = nullptr;
    TEdit* IP_Edit = nullptr;
    TComboBox* langCB = nullptr;
    TBitBtn* Disconnect = nullptr;
    TBitBtn* Connect = nullptr;
    TClientSocket* Client = nullptr;
    TTimer* OnStart = nullptr;
    TsmlFormLangRes* sml = nullptr;

    // Handlers, named after the control and its event; each runs through the guard.
    void FormCreate();
    void FormShow();
    void OnStartTimer();

    // Settings: what the save buttons write and the start-up restore reads back.
    void ComSave();
    void ComOpen();
    void Set1Save();
    void Set2Save();
    void Set3Save();
    void NapCheck();
    void Save1Click();
    void Save2Click();
    void Save3Click();
    void Save4Click();

    void langCBChange();

    void ConnectClick();
    void DisconnectClick();
    void ClientRead();
    void ClientError(int& errorCode);
    void ClientDisconnect();

    void PowerOffClick();
    void ShutDownClick();
    void ReBootClick();
    void LogOffClick();
    void HibernateClick();
    void LockWSClick();
    void SSOnClick();
    void BitBtn1Click();
    void ejectClick();
    void closeClick();
    void recbinClick();
    void clipbClick();
    void mon0Click();
    void mon1Click();
    void BitBtn2Click();
    void SDMenuClick();
    void SpeedButton1Click();

    void Set1Click();
    void Set2Click();
    void Set3Click();
    void Canc1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <class Component> Component* add(Component* component, const char* name);
    void buildTimePage();
    void buildCountDownPage();
    void buildFilePage();
    void buildQuickPage();
    void buildConnectionPage();
    void buildNonVisual();
    void bindEvents();
    TTabSheet* addPage(const char* name, const QString& caption);
    TRxClock* addClock(QWidget* page, const char* name);
    void applyFormatSettings();
    TBitBtn* addButton(QWidget* page, const char* name, const QString& caption, const QRect& geometry);
    void onClick(TBitBtn* button, void (TShutdown::*handler)());

    void buildLanguageComponent();

    void sendAction(Commands::Action action);
    void sendTokens(const QStringList& tokens);
    // The connection broke or the server left: what waited in it is kept for the reply boxes, and the
    // buttons go back to "not connected".
    void connectionLost();
    ReplyQueue::Connection replyConnection();

    // The settings file and the language list file, and the language files, beside the executable;
    // bound by FormCreate.
    std::unique_ptr<SettingsFiles> m_settingsFiles;
    std::unique_ptr<LanguageSelection> m_languages;

    QString m_directory;
    MessagePresenter& m_presenter;
    const Clock& m_clock;
    Guard m_guard;
    FormatSettings m_formatSettings;
    bool m_shownOnce = false;
    bool m_waitingForFirstPaint = true;
    ReplyQueue m_replies{m_presenter, replyConnection()};
};
