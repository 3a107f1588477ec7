#pragma once

#include "platform/FormatSettings.h"
#include "platform/Guard.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "widgets/TForm.h"

class IniFile;
class MessagePresenter;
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

    // Design components, named as the design names them.
    TsuiForm* suiForm1;
    TPageControl* Valasztas;
    TTabSheet* Time;
    TMonthCalendar* Calendar;
    TDateTimePicker* Idopont;
    TBitBtn* Set1;
    TBitBtn* Canc1;
    TBitBtn* Save1;
    TRxClock* RxClock2;
    TTabSheet* CountDown;
    TBitBtn* Set2;
    TBitBtn* Canc2;
    TBitBtn* Save2;
    TLMDSpinEdit* CD1;
    TLMDSpinEdit* CD2;
    TLMDSpinEdit* CD3;
    TRxClock* RxClock1;
    TTabSheet* IPing;
    TLabel* infoPing;
    TLabel* infoCheck;
    TLMDFileOpenEdit* eleres;
    TLMDSpinEdit* PingTime;
    TBitBtn* Set3;
    TBitBtn* Canc3;
    TBitBtn* Save3;
    TTabSheet* Veszhelyzet;
    TBitBtn* PowerOff;
    TBitBtn* ShutDown;
    TBitBtn* ReBoot;
    TBitBtn* LogOff;
    TBitBtn* Hibernate;
    TBitBtn* LockWS;
    TBitBtn* SSOn;
    TBitBtn* BitBtn1;
    TBitBtn* SDMenu;
    TBitBtn* BitBtn2;
    TBitBtn* mon1;
    TBitBtn* mon0;
    TBitBtn* clipb;
    TBitBtn* recbin;
    TBitBtn* close_; // named "close"; the member name would hide QWidget::close()
    TBitBtn* eject;
    TSpeedButton* SpeedButton1;
    TBitBtn* Save4;
    TBitBtn* Suspend;
    TTabSheet* Kapcs;
    TEdit* IP_Edit;
    TComboBox* langCB;
    TBitBtn* Disconnect;
    TBitBtn* Connect;
    TClientSocket* Client;
    TTimer* OnStart;
    TsmlFormLangRes* sml;

public Q_SLOTS:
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
    void fillLanguageList();
    // The language file for a name typed or saved, or nothing when the name could reach outside the
    // program's directory.
    std::optional<QString> languageFileFor(const QString& language) const;

    void sendAction(Commands::Action action);
    void sendTokens(const QStringList& tokens);
    void showReplies(QString text);

    // The settings file and the language list file beside the executable, bound by FormCreate.
    std::unique_ptr<IniFile> m_settingsFile;
    std::unique_ptr<IniFile> m_languageListFile;

    QString m_directory;
    MessagePresenter& m_presenter;
    Guard m_guard;
    FormatSettings m_formatSettings;
    bool m_shownOnce = false;
    bool m_waitingForFirstPaint = true;
    int m_openReplyBoxes = 0;
    bool m_replyWaiting = false;
};
