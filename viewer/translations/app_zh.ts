<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AppConfig</name>
    <message>
        <source>The settings file %1 cannot be read. Default settings are used and the file is left unchanged.</source>
        <translation>无法读取设置文件 %1。已改用默认设置，该文件保持不变。</translation>
    </message>
    <message>
        <source>The settings file %1 is damaged. Readable values are used; a copy is kept as %2.</source>
        <translation>设置文件 %1 已损坏。已采用其中可读取的值，并将副本保存为 %2。</translation>
    </message>
</context>
<context>
    <name>InitDialog</name>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>Event camera viewer</source>
        <translation>事件相机查看器</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>Play/Stop</source>
        <translation>播放/停止</translation>
    </message>
    <message>
        <source>Start/Stop recording</source>
        <translation>开始/停止录制</translation>
    </message>
    <message>
        <source>Previous frame</source>
        <translation>上一帧</translation>
    </message>
    <message>
        <source>Next frame</source>
        <translation>下一帧</translation>
    </message>
    <message>
        <source>Reset the playback progress to the beginning</source>
        <translation>将播放进度重置到开头</translation>
    </message>
    <message>
        <source>Select to automatically replay at the end of the playback</source>
        <translation>选中后，播放结束时自动从头重播</translation>
    </message>
</context>
<context>
    <name>ShowImageForm</name>
    <message>
        <source>ShowImageForm</source>
        <translation>图像显示</translation>
    </message>
</context>
<context>
    <name>TRMessageBox</name>
    <message>
        <source>Form</source>
        <translation>窗体</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>标题</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
</context>
<context>
    <name>TrComboBox</name>
    <message>
        <source>Form</source>
        <translation>窗体</translation>
    </message>
</context>
<context>
    <name>TrEventProcessor</name>
    <message>
        <source>Failed to load raw file.</source>
        <translation>加载 raw 文件失败。</translation>
    </message>
    <message>
        <source>Export raw file success!</source>
        <translation>raw 文件导出成功！</translation>
    </message>
    <message>
        <source>Export video success!</source>
        <translation>视频导出成功！</translation>
    </message>
</context>
<context>
    <name>TrFilePathReminderForm</name>
    <message>
        <source>Form</source>
        <translation>窗体</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>Save File Success!</source>
        <translation>文件保存成功！</translation>
    </message>
    <message>
        <source>Open Dir</source>
        <translation>打开目录</translation>
    </message>
</context>
<context>
    <name>WaitingWin</name>
    <message>
        <source>WaitingWin</source>
        <translation>等待</translation>
    </message>
</context>
<context>
    <name>Widget</name>
    <message>
        <source>Widget</source>
        <translation>主窗口</translation>
    </message>
    <message>
        <source>File</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>设备</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>工具</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Camera: </source>
        <translation>相机：</translation>
    </message>
    <message>
        <source> | Time: </source>
        <translation> | 时间：</translation>
    </message>
    <message>
        <source>--/ --</source>
        <translation>--/ --</translation>
    </message>
    <message>
        <source>File name: </source>
        <translation>文件名：</translation>
    </message>
    <message>
        <source>Bandwidth: Mbps</source>
        <translation>带宽：Mbps</translation>
    </message>
</context>
</TS>
