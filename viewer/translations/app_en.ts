<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AppConfig</name>
    <message>
        <source>The settings file %1 cannot be read. Default settings are used and the file is left unchanged.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The settings file %1 is damaged. Readable values are used; a copy is kept as %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InitDialog</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event camera viewer</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>Play/Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start/Stop recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset the playback progress to the beginning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select to automatically replay at the end of the playback</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ShowImageForm</name>
    <message>
        <source>ShowImageForm</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TRMessageBox</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrComboBox</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrEventProcessor</name>
    <message>
        <source>Failed to load raw file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export raw file success!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export video success!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrFilePathReminderForm</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Success</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save File Success!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Dir</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WaitingWin</name>
    <message>
        <source>WaitingWin</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Widget</name>
    <message>
        <source>Widget</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tools</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> | Time: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--/ --</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File name: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bandwidth: Mbps</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
