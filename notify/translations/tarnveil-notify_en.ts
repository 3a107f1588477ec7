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
</context>
</TS>
