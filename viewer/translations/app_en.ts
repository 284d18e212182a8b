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
    <name>CamerasList</name>
    <message>
        <source>CamerasList</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open a camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search Cameras...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera List</source>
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
    <name>ExportTargetCheck</name>
    <message>
        <source>The start and end times must be whole numbers of microseconds.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The end time must be after the start time.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The range must lie inside the recording.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a file name without a folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The output cannot be the open recording.</source>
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
    <message>
        <source>Open Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save as...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cut Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EN/中文</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP Configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About us</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle Start/End Point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current version: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Is it open in the browser?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tips</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The language change will take effect after restart.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Later</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a raw file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RAW files (*.raw)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 already exists. Replace it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please open a raw file first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording is still loading.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The settings file could not be read; default settings are used.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is a conflict between the camera ip and the local ip!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The camera ip is not in the same network segment as the local ip!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open camera: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Kelvra camera firmware needs to be upgraded!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera connection lost.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Bandwidth: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Events: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Currently being recorded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to start recording.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start the camera with the play button before recording.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The last recording is still being saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saving...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save file success!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save recording.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The camera&apos;s calibration could not be read; the default calibration is used.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The calibration of this camera could not be read, so none is written to it.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingDisplayItem</name>
    <message>
        <source>Accumulation time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slow Rate</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingItemBox</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingPanelBase</name>
    <message>
        <source>Default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera parameters loaded failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a JSON file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Json file (*.json)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to load camera parameters.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera parameters loaded successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera parameters exported successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to export camera parameters.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ShowCameraInfoUI</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Product: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manufacturer:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware version :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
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
    <name>SidebarApsSettingUI</name>
    <message>
        <source>APS Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>APS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>APS Manual Calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set aps offset x.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set aps offset y.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SidebarCameraSettingUI</name>
    <message>
        <source>Camera Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SidebarDvsSettingUI</name>
    <message>
        <source>Biases</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trigger In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Anti Flicker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Rate Control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Trail Filter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ROI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DVS Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to load camera parameters.</source>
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
    <name>TrCutRawFile</name>
    <message>
        <source>TrCutRawFile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cut Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>End Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save File Path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrEthCameraConfigTool</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Eth Camera Config</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Product: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manufacturer:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware version :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subnet Mask:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Config</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid IP address: enter four numbers from 0 to 255 separated by dots.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This IP address cannot be given to a camera.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid subnet mask: leading ones followed by zeros, such as 255.255.255.0.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid gateway: use 0.0.0.0 or an address inside the camera&apos;s subnet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh completed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configuration successful!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configuration failed!</source>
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
    <name>TrExportVideoUI</name>
    <message>
        <source>TrExportVideoUI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export a video</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>End Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save File Path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Directory</source>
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
    <name>TrFileRecorder</name>
    <message>
        <source>Currently being recorded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save recording.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to start recording.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording end</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording file ... </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording is still being saved.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrFusionCameraDataProcessor</name>
    <message>
        <source>Manual calibration parameters were written successfully!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual calibration parameters were written failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load fusion file failed.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrGeneralSetting</name>
    <message>
        <source>TrGerenalSetting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Style</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default Out Raw File Path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default Video File Path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trigger In File Save Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trigger Edge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Before Trigger In Save Time (sec):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After Trigger In Save Time (sec):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Events Color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Theme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a whole number of seconds from 0 to 4294967295.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose Rising Edge or Falling Edge.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Directory</source>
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
