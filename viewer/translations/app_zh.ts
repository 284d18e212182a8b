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
    <name>CamerasList</name>
    <message>
        <source>CamerasList</source>
        <translation>相机列表</translation>
    </message>
    <message>
        <source>Open a camera</source>
        <translation>打开相机</translation>
    </message>
    <message>
        <source>Search Cameras...</source>
        <translation>查找相机...</translation>
    </message>
    <message>
        <source>Camera List</source>
        <translation>相机列表</translation>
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
    <name>ExportTargetCheck</name>
    <message>
        <source>The start and end times must be whole numbers of microseconds.</source>
        <translation>起始时间和结束时间必须是以微秒为单位的整数。</translation>
    </message>
    <message>
        <source>The end time must be after the start time.</source>
        <translation>结束时间必须晚于起始时间。</translation>
    </message>
    <message>
        <source>The range must lie inside the recording.</source>
        <translation>时间范围必须位于录制文件之内。</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>该文件夹不存在。</translation>
    </message>
    <message>
        <source>Enter a file name without a folder.</source>
        <translation>请输入不含文件夹的文件名。</translation>
    </message>
    <message>
        <source>The output cannot be the open recording.</source>
        <translation>输出文件不能是当前打开的录制文件。</translation>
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
    <message>
        <source>Open Recording</source>
        <translation>打开录制文件</translation>
    </message>
    <message>
        <source>Save as...</source>
        <translation>另存为...</translation>
    </message>
    <message>
        <source>Cut Recording</source>
        <translation>裁剪录制文件</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Open Camera</source>
        <translation>打开相机</translation>
    </message>
    <message>
        <source>Camera Info</source>
        <translation>相机信息</translation>
    </message>
    <message>
        <source>General Setting</source>
        <translation>通用设置</translation>
    </message>
    <message>
        <source>EN/中文</source>
        <translation>EN/中文</translation>
    </message>
    <message>
        <source>IP Configuration</source>
        <translation>IP 配置</translation>
    </message>
    <message>
        <source>About us</source>
        <translation>关于我们</translation>
    </message>
    <message>
        <source>Toggle Start/End Point</source>
        <translation>切换起点/终点</translation>
    </message>
    <message>
        <source>Current version: %1</source>
        <translation>当前版本：%1</translation>
    </message>
    <message>
        <source>Is it open in the browser?</source>
        <translation>是否在浏览器中打开？</translation>
    </message>
    <message>
        <source>Tips</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>The language change will take effect after restart.</source>
        <translation>语言更改将在重启后生效。</translation>
    </message>
    <message>
        <source>Restart</source>
        <translation>重启</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>稍后</translation>
    </message>
    <message>
        <source>Select a raw file</source>
        <translation>选择 raw 文件</translation>
    </message>
    <message>
        <source>RAW files (*.raw)</source>
        <translation>RAW 文件 (*.raw)</translation>
    </message>
    <message>
        <source>%1 already exists. Replace it?</source>
        <translation>%1 已存在。是否替换？</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>替换</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Please open a raw file first.</source>
        <translation>请先打开一个 raw 文件。</translation>
    </message>
    <message>
        <source>The recording is still loading.</source>
        <translation>正在加载录制文件。</translation>
    </message>
    <message>
        <source>The settings file could not be read; default settings are used.</source>
        <translation>无法读取设置文件，已使用默认设置。</translation>
    </message>
    <message>
        <source>There is a conflict between the camera ip and the local ip!</source>
        <translation>相机IP与本机IP冲突！</translation>
    </message>
    <message>
        <source>The camera ip is not in the same network segment as the local ip!</source>
        <translation>相机IP与本机IP不在同一网段！</translation>
    </message>
    <message>
        <source>Open camera: </source>
        <translation>打开相机：</translation>
    </message>
    <message>
        <source>failed.</source>
        <translation>失败。</translation>
    </message>
    <message>
        <source>The Kelvra camera firmware needs to be upgraded!</source>
        <translation>Kelvra 相机固件需要升级！</translation>
    </message>
    <message>
        <source>Camera connection lost.</source>
        <translation>相机连接已断开。</translation>
    </message>
    <message>
        <source> Bandwidth: </source>
        <translation> 带宽: </translation>
    </message>
    <message>
        <source> Events: </source>
        <translation> 事件: </translation>
    </message>
    <message>
        <source>Currently being recorded.</source>
        <translation>当前正在录制。</translation>
    </message>
    <message>
        <source>Failed to start recording.</source>
        <translation>开始录制失败。</translation>
    </message>
    <message>
        <source>Start the camera with the play button before recording.</source>
        <translation>请先点击播放按钮启动相机，再开始录制。</translation>
    </message>
    <message>
        <source>The last recording is still being saved.</source>
        <translation>上一个录制仍在保存中。</translation>
    </message>
    <message>
        <source>Saving...</source>
        <translation>正在保存...</translation>
    </message>
    <message>
        <source>Save file success!</source>
        <translation>文件保存成功！</translation>
    </message>
    <message>
        <source>Failed to save recording.</source>
        <translation>保存录制文件失败。</translation>
    </message>
    <message>
        <source>The camera&apos;s calibration could not be read; the default calibration is used.</source>
        <translation>无法读取相机标定参数，已使用默认标定。</translation>
    </message>
    <message>
        <source>The calibration of this camera could not be read, so none is written to it.</source>
        <translation>无法读取该相机的标定参数，不能写入。</translation>
    </message>
</context>
<context>
    <name>SettingDisplayItem</name>
    <message>
        <source>Accumulation time</source>
        <translation>累积时间</translation>
    </message>
    <message>
        <source>Slow Rate</source>
        <translation>慢放倍率</translation>
    </message>
</context>
<context>
    <name>SettingItemBox</name>
    <message>
        <source>Form</source>
        <translation>窗体</translation>
    </message>
</context>
<context>
    <name>SettingPanelBase</name>
    <message>
        <source>Default</source>
        <translation>默认</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>加载</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>Camera parameters loaded failed.</source>
        <translation>相机参数加载失败。</translation>
    </message>
    <message>
        <source>Select a JSON file</source>
        <translation>选择 JSON 文件</translation>
    </message>
    <message>
        <source>Json file (*.json)</source>
        <translation>JSON 文件 (*.json)</translation>
    </message>
    <message>
        <source>Failed to load camera parameters.</source>
        <translation>加载相机参数失败。</translation>
    </message>
    <message>
        <source>Camera parameters loaded successfully.</source>
        <translation>相机参数加载成功。</translation>
    </message>
    <message>
        <source>Camera parameters exported successfully.</source>
        <translation>相机参数导出成功。</translation>
    </message>
    <message>
        <source>Failed to export camera parameters.</source>
        <translation>导出相机参数失败。</translation>
    </message>
</context>
<context>
    <name>ShowCameraInfoUI</name>
    <message>
        <source>Form</source>
        <translation>窗口</translation>
    </message>
    <message>
        <source>Camera Info</source>
        <translation>相机信息</translation>
    </message>
    <message>
        <source>Product: </source>
        <translation>产品：</translation>
    </message>
    <message>
        <source>Manufacturer:</source>
        <translation>制造商：</translation>
    </message>
    <message>
        <source>Firmware version :</source>
        <translation>固件版本：</translation>
    </message>
    <message>
        <source>Serial :</source>
        <translation>序列号：</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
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
    <name>SidebarApsSettingUI</name>
    <message>
        <source>APS Setting</source>
        <translation>APS 设置</translation>
    </message>
    <message>
        <source>APS</source>
        <translation>APS</translation>
    </message>
    <message>
        <source>APS Manual Calibration</source>
        <translation>APS 手动标定</translation>
    </message>
    <message>
        <source>Set aps offset x.</source>
        <translation>设置 APS 的 X 偏移。</translation>
    </message>
    <message>
        <source>Set aps offset y.</source>
        <translation>设置 APS 的 Y 偏移。</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>应用</translation>
    </message>
</context>
<context>
    <name>SidebarCameraSettingUI</name>
    <message>
        <source>Camera Setting</source>
        <translation>相机设置</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>显示</translation>
    </message>
</context>
<context>
    <name>SidebarDvsSettingUI</name>
    <message>
        <source>Biases</source>
        <translation>偏置</translation>
    </message>
    <message>
        <source>Trigger In</source>
        <translation>触发输入</translation>
    </message>
    <message>
        <source>Anti Flicker</source>
        <translation>抗闪烁</translation>
    </message>
    <message>
        <source>Event Rate Control</source>
        <translation>事件率控制</translation>
    </message>
    <message>
        <source>Event Trail Filter</source>
        <translation>事件拖尾滤波</translation>
    </message>
    <message>
        <source>ROI</source>
        <translation>ROI</translation>
    </message>
    <message>
        <source>DVS Setting</source>
        <translation>DVS 设置</translation>
    </message>
    <message>
        <source>Failed to load camera parameters.</source>
        <translation>加载相机参数失败。</translation>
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
    <name>TrCutRawFile</name>
    <message>
        <source>TrCutRawFile</source>
        <translation>裁剪Raw文件</translation>
    </message>
    <message>
        <source>Cut Recording</source>
        <translation>裁剪Raw文件</translation>
    </message>
    <message>
        <source>Start Time</source>
        <translation>起始时间</translation>
    </message>
    <message>
        <source>End Time</source>
        <translation>结束时间</translation>
    </message>
    <message>
        <source>Save File Path</source>
        <translation>保存路径</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>剪切</translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation>选择路径</translation>
    </message>
</context>
<context>
    <name>TrEthCameraConfigTool</name>
    <message>
        <source>Form</source>
        <translation>窗口</translation>
    </message>
    <message>
        <source>Eth Camera Config</source>
        <translation>网口相机IP配置</translation>
    </message>
    <message>
        <source>Camera List</source>
        <translation>相机列表</translation>
    </message>
    <message>
        <source>Product: </source>
        <translation>产品:</translation>
    </message>
    <message>
        <source>Manufacturer:</source>
        <translation>制造商：</translation>
    </message>
    <message>
        <source>Firmware version :</source>
        <translation>固件版本:</translation>
    </message>
    <message>
        <source>Serial :</source>
        <translation>序列号：</translation>
    </message>
    <message>
        <source>Subnet Mask:</source>
        <translation>子网掩码:</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Config</source>
        <translation>配置</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Invalid IP address: enter four numbers from 0 to 255 separated by dots.</source>
        <translation>IP 地址无效：请输入以点分隔的四个 0 到 255 之间的数字。</translation>
    </message>
    <message>
        <source>This IP address cannot be given to a camera.</source>
        <translation>该 IP 地址不能分配给相机。</translation>
    </message>
    <message>
        <source>Invalid subnet mask: leading ones followed by zeros, such as 255.255.255.0.</source>
        <translation>子网掩码无效：须为连续的 1 后接 0，例如 255.255.255.0。</translation>
    </message>
    <message>
        <source>Invalid gateway: use 0.0.0.0 or an address inside the camera&apos;s subnet.</source>
        <translation>网关无效：请使用 0.0.0.0 或相机子网内的地址。</translation>
    </message>
    <message>
        <source>Refresh completed!</source>
        <translation>Refresh completed!</translation>
    </message>
    <message>
        <source>Configuration successful!</source>
        <translation>配置成功！</translation>
    </message>
    <message>
        <source>Configuration failed!</source>
        <translation>配置失败！</translation>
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
    <name>TrExportVideoUI</name>
    <message>
        <source>TrExportVideoUI</source>
        <translation>导出视频</translation>
    </message>
    <message>
        <source>Export a video</source>
        <translation>导出视频</translation>
    </message>
    <message>
        <source>Start Time</source>
        <translation>起始时间</translation>
    </message>
    <message>
        <source>End Time</source>
        <translation>结束时间</translation>
    </message>
    <message>
        <source>Save File Path</source>
        <translation>保存路径</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation>保存文件夹</translation>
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
    <name>TrFileRecorder</name>
    <message>
        <source>Currently being recorded.</source>
        <translation>当前正在录制。</translation>
    </message>
    <message>
        <source>Failed to save recording.</source>
        <translation>保存录制文件失败。</translation>
    </message>
    <message>
        <source>Failed to start recording.</source>
        <translation>开始录制失败。</translation>
    </message>
    <message>
        <source>Recording end</source>
        <translation>录制结束</translation>
    </message>
    <message>
        <source>Recording file ... </source>
        <translation>正在录制文件... </translation>
    </message>
    <message>
        <source>The recording is still being saved.</source>
        <translation>录制文件正在保存。</translation>
    </message>
</context>
<context>
    <name>TrFusionCameraDataProcessor</name>
    <message>
        <source>Manual calibration parameters were written successfully!</source>
        <translation>手动标定参数写入成功！</translation>
    </message>
    <message>
        <source>Manual calibration parameters were written failed!</source>
        <translation>手动标定参数写入失败！</translation>
    </message>
    <message>
        <source>Load fusion file failed.</source>
        <translation>加载融合文件失败。</translation>
    </message>
</context>
<context>
    <name>TrGeneralSetting</name>
    <message>
        <source>TrGerenalSetting</source>
        <translation>通用设置</translation>
    </message>
    <message>
        <source>General Settings</source>
        <translation>通用设置</translation>
    </message>
    <message>
        <source>File</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>Style</source>
        <translation>样式</translation>
    </message>
    <message>
        <source>File Settings</source>
        <translation>文件设置</translation>
    </message>
    <message>
        <source>Default Out Raw File Path</source>
        <translation>.raw文件默认保存路径</translation>
    </message>
    <message>
        <source>Default Video File Path</source>
        <translation>视频文件默认保存路径</translation>
    </message>
    <message>
        <source>Trigger In File Save Settings</source>
        <translation>通过触发保存文件</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>使能</translation>
    </message>
    <message>
        <source>Trigger Edge</source>
        <translation>触发信号边沿</translation>
    </message>
    <message>
        <source>Before Trigger In Save Time (sec):</source>
        <translation>触发信号之前保存时长（秒）</translation>
    </message>
    <message>
        <source>After Trigger In Save Time (sec):</source>
        <translation>触发信号之后保存时长（秒）</translation>
    </message>
    <message>
        <source>Events Color</source>
        <translation>事件颜色</translation>
    </message>
    <message>
        <source>Theme</source>
        <translation>主题</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Enter a whole number of seconds from 0 to 4294967295.</source>
        <translation>请输入 0 到 4294967295 之间的整数秒数。</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>该文件夹不存在。</translation>
    </message>
    <message>
        <source>Choose Rising Edge or Falling Edge.</source>
        <translation>请选择 Rising Edge 或 Falling Edge。</translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation>选择文件夹</translation>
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
