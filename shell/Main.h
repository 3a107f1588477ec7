#pragma once

#include "platform/FormatSettings.h"
#include "platform/Guard.h"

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
    TShutdown(const QString& directory, MessagePresenter& presenter, QWidget* parent = nullptr);
    ~TShutdown() override;

    const QString& directory() const { return m_directory; }

    const FormatSettings& formatSettings() const { return m_formatSettings; }
    // Regional settings are read from the system at start and on every locale change; this pins others.
    void setFormatSettings(const FormatSettings& settings);

    // At most this many reply boxes are open at once; what arrives meanwhile waits, unread.
    static constexpr int maxOpenReplyBoxes = 16;

    // The components, each named (objectName) as language files and the layout tests name it. The names are
    // those of the window's design, which language files key on, so they stay even where they say little
    // (Hungarian words, numbered defaults); a trailing comment says what each is.
    TsuiForm* suiForm1 = nullptr;      // the skin frame: title bar and border
    TPageControl* Valasztas = nullptr; // the page control ("choice")
    TTabSheet* Time = nullptr;         // page: shut down at a date and time
    TMonthCalendar* Calendar = nullptr;
    TDateTimePicker* Idopont = nullptr; // the time of day of that schedule ("time")
    TBitBtn* Set1 = nullptr;            // sends the time schedule
    TBitBtn* Canc1 = nullptr;           // cancels the pending schedule
    TBitBtn* Save1 = nullptr;           // saves the time page
    TRxClock* RxClock2 = nullptr;       // running clock of the time page
    TTabSheet* CountDown = nullptr;     // page: shut down after a countdown
    TBitBtn* Set2 = nullptr;            // sends the countdown
    TBitBtn* Canc2 = nullptr;           // cancels the pending schedule
    TBitBtn* Save2 = nullptr;           // saves the countdown page
    TLMDSpinEdit* CD1 = nullptr;        // countdown hours
    TLMDSpinEdit* CD2 = nullptr;        // countdown minutes
    TLMDSpinEdit* CD3 = nullptr;        // countdown seconds
    TRxClock* RxClock1 = nullptr;       // running clock of the countdown page
    TTabSheet* IPing = nullptr;         // page: shut down when a file disappears
    TLabel* infoPing = nullptr;         // what the file page does
    TLabel* infoCheck = nullptr;        // "check" before the interval
    TLMDFileOpenEdit* eleres = nullptr; // the watched file's path ("path")
    TLMDSpinEdit* PingTime = nullptr;   // the check interval in minutes
    TBitBtn* Set3 = nullptr;            // sends the file watch
    TBitBtn* Canc3 = nullptr;           // cancels the pending schedule
    TBitBtn* Save3 = nullptr;           // saves the file page
    TTabSheet* Veszhelyzet = nullptr;   // page: the immediate actions ("emergency")
    TBitBtn* PowerOff = nullptr;
    TBitBtn* ShutDown = nullptr;
    TBitBtn* ReBoot = nullptr; // restart
    TBitBtn* LogOff = nullptr;
    TBitBtn* Hibernate = nullptr;
    TBitBtn* LockWS = nullptr;  // lock the session
    TBitBtn* SSOn = nullptr;    // start the screen saver
    TBitBtn* BitBtn1 = nullptr; // alarm
    TBitBtn* SDMenu = nullptr;  // the shut-down menu; disabled
    TBitBtn* BitBtn2 = nullptr; // delete temporary files
    TBitBtn* mon1 = nullptr;    // monitor on
    TBitBtn* mon0 = nullptr;    // monitor off
    TBitBtn* clipb = nullptr;   // empty the clipboard
    TBitBtn* recbin = nullptr;  // empty the recycle bin
    TBitBtn* close_ = nullptr;  // close the tray; named "close", which as a member would hide QWidget::close()
    TBitBtn* eject = nullptr;   // eject the disc
    TSpeedButton* SpeedButton1 = nullptr; // the ambulance: emergency shut-down
    TBitBtn* Save4 = nullptr;             // saves the server's address
    TBitBtn* Suspend = nullptr;           // standby; sends nothing
    TTabSheet* Kapcs = nullptr;           // page: the connection ("connection")
    TEdit* IP_Edit = nullptr;             // the server's address
    TComboBox* langCB = nullptr;          // the language box
    TBitBtn* Disconnect = nullptr;
    TBitBtn* Connect = nullptr;
    TClientSocket* Client = nullptr; // the connection to the server
    TTimer* OnStart = nullptr;       // runs the start-up restore after the first paint
    TsmlFormLangRes* sml = nullptr;  // translates the window from the language files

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
    void showReplies(QString text);
    void leaveFloodingServer();

    // The settings file and the language list file, and the language files, beside the executable;
    // bound by FormCreate.
    std::unique_ptr<SettingsFiles> m_settingsFiles;
    std::unique_ptr<LanguageSelection> m_languages;

    QString m_directory;
    MessagePresenter& m_presenter;
    Guard m_guard;
    FormatSettings m_formatSettings;
    bool m_shownOnce = false;
    bool m_waitingForFirstPaint = true;
    int m_openReplyBoxes = 0;
    bool m_replyWaiting = false;
    // Replies taken from a connection that broke while boxes were open; shown before anything newer.
    QString m_heldReplies;
};
