<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="hu_HU">
<context>
    <name>WarningText</name>
    <message>
        <source>This computer will switch off %1, at %2</source>
        <translation>A számítógép %1 kikapcsol, %2-kor</translation>
    </message>
    <message>
        <source>This computer will shut down %1, at %2</source>
        <translation>A számítógép %1 leáll, %2-kor</translation>
    </message>
    <message>
        <source>This computer will restart %1, at %2</source>
        <translation>A számítógép %1 újraindul, %2-kor</translation>
    </message>
    <message>
        <source>You will be logged off %1, at %2</source>
        <translation>A rendszer %1 kijelentkezteti, %2-kor</translation>
    </message>
    <message>
        <source>This computer will go to sleep %1, at %2</source>
        <translation>A számítógép %1 készenléti állapotba lép, %2-kor</translation>
    </message>
    <message>
        <source>This computer will hibernate %1, at %2</source>
        <translation>A számítógép %1 hibernál, %2-kor</translation>
    </message>
    <message>
        <source>This session will be locked %1, at %2</source>
        <translation>A munkamenet %1 zárolódik, %2-kor</translation>
    </message>
    <message>
        <source>The screen saver will start %1, at %2</source>
        <translation>A képernyővédő %1 elindul, %2-kor</translation>
    </message>
    <message>
        <source>An alarm will sound %1, at %2</source>
        <translation>Riasztás szólal meg %1, %2-kor</translation>
    </message>
    <message>
        <source>The disc will be ejected %1, at %2</source>
        <translation>A meghajtó %1 kiadja a lemezt, %2-kor</translation>
    </message>
    <message>
        <source>The disc tray will close %1, at %2</source>
        <translation>A lemeztálca %1 bezáródik, %2-kor</translation>
    </message>
    <message>
        <source>The recycle bin will be emptied %1, at %2</source>
        <translation>A lomtár %1 kiürül, %2-kor</translation>
    </message>
    <message>
        <source>The clipboard will be emptied %1, at %2</source>
        <translation>A vágólap %1 kiürül, %2-kor</translation>
    </message>
    <message>
        <source>The screen will switch off %1, at %2</source>
        <translation>A képernyő %1 kikapcsol, %2-kor</translation>
    </message>
    <message>
        <source>The screen will switch on %1, at %2</source>
        <translation>A képernyő %1 bekapcsol, %2-kor</translation>
    </message>
    <message>
        <source>Temporary files will be deleted %1, at %2</source>
        <translation>Az ideiglenes fájlok %1 törlődnek, %2-kor</translation>
    </message>
    <message>
        <source>The shut-down menu will open %1, at %2</source>
        <translation>A leállítási menü %1 megnyílik, %2-kor</translation>
    </message>
    <message>
        <source>The emergency action will run %1, at %2</source>
        <translation>A vészhelyzeti művelet %1 lefut, %2-kor</translation>
    </message>
    <message>
        <source>Requested on this computer.</source>
        <translation>A kérés erről a számítógépről érkezett.</translation>
    </message>
    <message>
        <source>Requested from the computer “%1”.</source>
        <translation>A kérés innen érkezett: „%1” számítógép.</translation>
    </message>
    <message>
        <source>Save your work now.</source>
        <translation>Most mentse a munkáját.</translation>
    </message>
    <message>
        <source>Your desktop cannot show buttons in this notice, so it cannot be postponed or cancelled from here. If it must not happen, ask the computer&apos;s administrator.</source>
        <translation>Az asztali környezet ebben az értesítésben nem tud gombokat megjeleníteni, ezért innen nem halasztható el és nem vonható vissza. Ha nem szabad megtörténnie, forduljon a számítógép rendszergazdájához.</translation>
    </message>
    <message numerus="yes">
        <source>You can postpone it %n more time(s) or cancel it.</source>
        <translation>
            <numerusform>Még %n alkalommal elhalaszthatja, vagy visszavonhatja.</numerusform>
        </translation>
    </message>
    <message>
        <source>You can postpone it or cancel it.</source>
        <translation>Elhalaszthatja vagy visszavonhatja.</translation>
    </message>
    <message numerus="yes">
        <source>You can postpone it %n more time(s).</source>
        <translation>
            <numerusform>Még %n alkalommal halaszthatja el.</numerusform>
        </translation>
    </message>
    <message>
        <source>You can postpone it.</source>
        <translation>Elhalaszthatja.</translation>
    </message>
    <message>
        <source>It cannot be postponed any more, but you can cancel it.</source>
        <translation>Már nem halasztható el, de visszavonhatja.</translation>
    </message>
    <message>
        <source>It cannot be postponed any more.</source>
        <translation>Már nem halasztható el.</translation>
    </message>
    <message>
        <source>You can cancel it.</source>
        <translation>Visszavonhatja.</translation>
    </message>
    <message>
        <source>Postpone 10 minutes</source>
        <translation>Elhalasztás 10 perccel</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Visszavonás</translation>
    </message>
    <message>
        <source>now</source>
        <translation>most</translation>
    </message>
    <message>
        <source>within a minute</source>
        <translation>egy percen belül</translation>
    </message>
    <message numerus="yes">
        <source>in %n minute(s)</source>
        <translation>
            <numerusform>%n perc múlva</numerusform>
        </translation>
    </message>
</context>
</TS>
