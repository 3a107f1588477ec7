<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>WarningText</name>
    <message numerus="yes">
        <source>You can postpone it %n more time(s) or cancel it.</source>
        <translation>
            <numerusform>You can postpone it %n more time or cancel it.</numerusform>
            <numerusform>You can postpone it %n more times or cancel it.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>You can postpone it %n more time(s).</source>
        <translation>
            <numerusform>You can postpone it %n more time.</numerusform>
            <numerusform>You can postpone it %n more times.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>in %n minute(s)</source>
        <translation>
            <numerusform>in %n minute</numerusform>
            <numerusform>in %n minutes</numerusform>
        </translation>
    </message>
    <message>
        <source>This computer will switch off %1, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This computer will shut down %1, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This computer will restart %1, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You will be logged off %1, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This computer will go to sleep %1, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This computer will hibernate %1, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This session will be locked %1, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The screen saver will start %1, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An alarm will sound %1, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The disc will be ejected %1, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The disc tray will close %1, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recycle bin will be emptied %1, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The clipboard will be emptied %1, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The screen will switch off %1, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The screen will switch on %1, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Temporary files will be deleted %1, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The shut-down menu will open %1, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The emergency action will run %1, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Requested on this computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Requested from the computer “%1”.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save your work now.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your desktop cannot show buttons in this notice, so it cannot be postponed or cancelled from here. If it must not happen, ask the computer&apos;s administrator.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You can postpone it or cancel it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You can postpone it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It cannot be postponed any more, but you can cancel it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It cannot be postponed any more.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You can cancel it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Postpone 10 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>within a minute</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
