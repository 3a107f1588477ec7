<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>WarningText</name>
    <message>
        <source>This computer will switch off %1, at %2</source>
        <translation>Dieser Computer wird %1 ausgeschaltet, um %2</translation>
    </message>
    <message>
        <source>This computer will shut down %1, at %2</source>
        <translation>Dieser Computer wird %1 heruntergefahren, um %2</translation>
    </message>
    <message>
        <source>This computer will restart %1, at %2</source>
        <translation>Dieser Computer wird %1 neu gestartet, um %2</translation>
    </message>
    <message>
        <source>You will be logged off %1, at %2</source>
        <translation>Sie werden %1 abgemeldet, um %2</translation>
    </message>
    <message>
        <source>This computer will go to sleep %1, at %2</source>
        <translation>Dieser Computer geht %1 in Bereitschaft, um %2</translation>
    </message>
    <message>
        <source>This computer will hibernate %1, at %2</source>
        <translation>Dieser Computer geht %1 in den Ruhezustand, um %2</translation>
    </message>
    <message>
        <source>This session will be locked %1, at %2</source>
        <translation>Diese Sitzung wird %1 gesperrt, um %2</translation>
    </message>
    <message>
        <source>The screen saver will start %1, at %2</source>
        <translation>Der Bildschirmschoner startet %1, um %2</translation>
    </message>
    <message>
        <source>An alarm will sound %1, at %2</source>
        <translation>Ein Alarm ertönt %1, um %2</translation>
    </message>
    <message>
        <source>The disc will be ejected %1, at %2</source>
        <translation>Der Datenträger wird %1 ausgeworfen, um %2</translation>
    </message>
    <message>
        <source>The disc tray will close %1, at %2</source>
        <translation>Die Laufwerksschublade schließt sich %1, um %2</translation>
    </message>
    <message>
        <source>The recycle bin will be emptied %1, at %2</source>
        <translation>Der Papierkorb wird %1 geleert, um %2</translation>
    </message>
    <message>
        <source>The clipboard will be emptied %1, at %2</source>
        <translation>Die Zwischenablage wird %1 geleert, um %2</translation>
    </message>
    <message>
        <source>The screen will switch off %1, at %2</source>
        <translation>Der Bildschirm wird %1 ausgeschaltet, um %2</translation>
    </message>
    <message>
        <source>The screen will switch on %1, at %2</source>
        <translation>Der Bildschirm wird %1 eingeschaltet, um %2</translation>
    </message>
    <message>
        <source>Temporary files will be deleted %1, at %2</source>
        <translation>Temporäre Dateien werden %1 gelöscht, um %2</translation>
    </message>
    <message>
        <source>The shut-down menu will open %1, at %2</source>
        <translation>Das Menü zum Herunterfahren öffnet sich %1, um %2</translation>
    </message>
    <message>
        <source>The emergency action will run %1, at %2</source>
        <translation>Die Notfallaktion wird %1 ausgeführt, um %2</translation>
    </message>
    <message>
        <source>Requested on this computer.</source>
        <translation>Veranlasst an diesem Computer.</translation>
    </message>
    <message>
        <source>Requested from the computer “%1”.</source>
        <translation>Veranlasst vom Computer „%1“.</translation>
    </message>
    <message>
        <source>Save your work now.</source>
        <translation>Speichern Sie jetzt Ihre Arbeit.</translation>
    </message>
    <message>
        <source>Your desktop cannot show buttons in this notice, so it cannot be postponed or cancelled from here. If it must not happen, ask the computer&apos;s administrator.</source>
        <translation>Ihr Desktop kann in dieser Meldung keine Schaltflächen zeigen, daher lässt es sich hier weder verschieben noch abbrechen. Wenn es nicht geschehen darf, wenden Sie sich an den Administrator des Computers.</translation>
    </message>
    <message numerus="yes">
        <source>You can postpone it %n more time(s) or cancel it.</source>
        <translation>
            <numerusform>Sie können es noch einmal verschieben oder abbrechen.</numerusform>
            <numerusform>Sie können es noch %n-mal verschieben oder abbrechen.</numerusform>
        </translation>
    </message>
    <message>
        <source>You can postpone it or cancel it.</source>
        <translation>Sie können es verschieben oder abbrechen.</translation>
    </message>
    <message numerus="yes">
        <source>You can postpone it %n more time(s).</source>
        <translation>
            <numerusform>Sie können es noch einmal verschieben.</numerusform>
            <numerusform>Sie können es noch %n-mal verschieben.</numerusform>
        </translation>
    </message>
    <message>
        <source>You can postpone it.</source>
        <translation>Sie können es verschieben.</translation>
    </message>
    <message>
        <source>It cannot be postponed any more, but you can cancel it.</source>
        <translation>Es lässt sich nicht mehr verschieben, aber Sie können es abbrechen.</translation>
    </message>
    <message>
        <source>It cannot be postponed any more.</source>
        <translation>Es lässt sich nicht mehr verschieben.</translation>
    </message>
    <message>
        <source>You can cancel it.</source>
        <translation>Sie können es abbrechen.</translation>
    </message>
    <message>
        <source>Postpone 10 minutes</source>
        <translation>Um 10 Minuten verschieben</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>now</source>
        <translation>jetzt</translation>
    </message>
    <message>
        <source>within a minute</source>
        <translation>innerhalb einer Minute</translation>
    </message>
    <message numerus="yes">
        <source>in %n minute(s)</source>
        <translation>
            <numerusform>in %n Minute</numerusform>
            <numerusform>in %n Minuten</numerusform>
        </translation>
    </message>
</context>
</TS>
