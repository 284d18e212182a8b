/*
 * Checks SidebarDvsSettingUI from build to save. Each set…ToolUI call turns a FakeParamTool's
 * parameters into a foldable box of rows. Row edits go to the tool and, once the tool accepts
 * them, into the current parameter file. Camera values, refreshes and deliveries flow back into
 * the rows. The DvsPanel fixture points the shared AppConfig at a temporary directory for each
 * test, and every read of the current file first flushes the panel's writer, because a change can
 * still be on its way to the disk. TwoTools wires one FakeDvsCamera to four tools, and Tips
 * records the panel's tip signal so the button tests can check each outcome.
 */
#include "AppConfig.h"
#include "ConfigTestDisk.h"
#include "FakeParamTool.h"
#include "PanelRows.h"
#include "QtMessageLog.h"
#include "SettingBaseWithComboBox.h"
#include "SettingBaseWithLineEdit.h"
#include "SettingBaseWithSwitchButton.h"
#include "SettingItemBox.h"
#include "SidebarDvsSettingUI.h"
#include "TestHooks.h"
#include "TrLineEditBase.h"
#include "UpdateJsonValue.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using nlohmann::json;
using tavrion::ToolType;

using namespace panelrows;

namespace {

class DvsPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so no test runs against paths in a directory
        // that was never made.
        ASSERT_TRUE(dir.isValid());
        config = AppConfig::instance();
        // AppConfig::instance() is shared by every test, so both paths are saved here and put back
        // in TearDown.
        savedCurrent = config->dvsCameraCurrentConfigPath;
        savedDefault = config->dvsDefaultConfigPath;
        current = dir.filePath("current.json");
        config->dvsCameraCurrentConfigPath = current;
        // The default file is named but not written, so a test sees "no default file" until it
        // writes one itself.
        config->dvsDefaultConfigPath = dir.filePath("default.json");
        // Each test starts from an empty object, so a file that is still "{}" at the end proves
        // nothing was written.
        writeAll(current, "{}");
        // Cleared so that contains() only finds messages from this test.
        QtMessageLog::clear();
    }
    void TearDown() override
    {
        config->dvsCameraCurrentConfigPath = savedCurrent;
        config->dvsDefaultConfigPath = savedDefault;
    }
    // The current file once the panel's writer has written every change made so far.
    QByteArray written(SidebarDvsSettingUI& panel) const
    {
        // Without the flush the read could see the file from before the panel's last queued write.
        panel.paramFileWriter().flush();
        return readAll(current);
    }
    // json::parse throws on text that is not JSON, so this is only used where the file must still
    // be valid.
    json file(SidebarDvsSettingUI& panel) const { return json::parse(written(panel).toStdString()); }
    std::shared_ptr<FakeParamTool> tool(const std::string& name, ToolType type)
    {
        return std::make_shared<FakeParamTool>(name, type);
    }

    QTemporaryDir dir;
    AppConfig* config = nullptr;
    QString savedCurrent;
    QString savedDefault;
    QString current;
};

// ---- building -----------------------------------------------------------------------------------

TEST_F(DvsPanel, AntiFlickerRowsStandByTypeAndAFloatRowIsWholeNumbers)
{
    auto af = tool("AntiFlicker", ToolType::AntiFlicker);
    // Four kinds are added out of order to check how the box sorts its rows.
    af->addInt("a", 0, 100, 5, 5).addBool("b", false).addEnum("c", {"x", "y"}, "x").addBool("d", true);
    af->addFloat("e", 0.5F, 10.5F, 2.7F, 2.7F);
    SidebarDvsSettingUI panel;
    panel.setAntiFlickerToolUI(af);
    SettingItemBox* box = panel.box(ToolType::AntiFlicker);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), "Anti Flicker");
    EXPECT_TRUE(box->isFolded());
    // The rows do not follow the order of adding: the two switches d and b come first, then the
    // enum c, the int a and the float e.
    EXPECT_EQ(rowNames(box), (std::vector<std::string>{"d", "b", "c", "a", "e"}));
    EXPECT_TRUE(af->sets.empty()); // building reports nothing

    auto* e = rowOf<SettingBaseWithLineEdit>(box, "e");
    // A float row only takes whole numbers: 0.5..10.5 shows as 0..10 and 2.7 shows as 2, with the
    // fraction dropped each time.
    EXPECT_EQ(e->minimum(), 0);
    EXPECT_EQ(e->maximum(), 10);
    EXPECT_EQ(e->value(), 2);
    // Typing 7 gives exactly one set, and the tool receives it as a float 7.0, not as an int.
    typeInto(e, "7");
    ASSERT_EQ(af->sets.size(), 1U);
    EXPECT_EQ(std::get<float>(af->sets.back().second), 7.0F);
    // A float stays a float in the file: the next load hands it to the float setter.
    EXPECT_TRUE(file(panel)["AntiFlicker"]["e"].is_number_float());
    // The text is checked as well as the parsed kind, so a serializer that writes 7 instead of 7.0
    // fails here.
    EXPECT_TRUE(written(panel).contains("\"e\": 7.0"));
}

TEST_F(DvsPanel, RowsForTheTypesEachToolShows)
{
    auto biases = tool("Biases", ToolType::Biases);
    // The Biases box shows the int but not the bool.
    biases->addInt("bias_fo", 10, 50, 30, 30).addBool("flag", true);
    auto erc = tool("EventRateControl", ToolType::EventRateControl);
    // EventRateControl shows only its bool and int, not its float, enum or string.
    erc->addInt("max_event_rate", 0, 320, 320, 320).addBool("enable", false).addFloat("f", 0, 1, 0, 0);
    erc->addEnum("mode", {"a"}, "a").addString("label", "x");
    // A tool with no parameters gets no box, only a log line.
    auto empty = tool("TriggerIn", ToolType::TriggerIn);
    SidebarDvsSettingUI panel;
    panel.setBiasesToolUI(biases);
    panel.setTriggerInToolUI(empty);
    panel.setEventRateControlToolUI(erc);
    // A null tool is logged in the same way and gets no box.
    panel.setEventTrailFilterToolUI(nullptr);

    EXPECT_EQ(rowNames(panel.box(ToolType::Biases)), std::vector<std::string>{"bias_fo"});
    EXPECT_EQ(rowOf<SettingBaseWithLineEdit>(panel.box(ToolType::Biases), "bias_fo")->value(), 10);
    EXPECT_EQ(rowNames(panel.box(ToolType::EventRateControl)),
              (std::vector<std::string>{"enable", "max_event_rate"}));
    EXPECT_EQ(panel.box(ToolType::TriggerIn), nullptr);
    EXPECT_EQ(panel.box(ToolType::EventTrailFilter), nullptr);
    EXPECT_TRUE(QtMessageLog::contains("Tool has no parameters: Trigger In"));
    EXPECT_TRUE(QtMessageLog::contains("Tool is null: Event Trail Filter"));
    // Boxes in build order before the one trailing stretch; no buttons without a camera.
    QVBoxLayout* column = panel.columnLayout();
    // There are three items: two boxes and the stretch. No buttons row is added because setCamera
    // was never called.
    ASSERT_EQ(column->count(), 3);
    EXPECT_EQ(column->itemAt(0)->widget(), panel.box(ToolType::Biases));
    EXPECT_EQ(column->itemAt(1)->widget(), panel.box(ToolType::EventRateControl));
    EXPECT_NE(column->itemAt(2)->spacerItem(), nullptr);

    // A rebuild replaces the box.
    panel.setBiasesToolUI(biases);
    EXPECT_EQ(column->count(), 3);
    EXPECT_EQ(column->itemAt(1)->widget(), panel.box(ToolType::Biases));
}

// ---- changes and the current file ----------------------------------------------------------------

TEST_F(DvsPanel, ChangesGoUnderTheirToolsRootsWithTheirJsonTypes)
{
    // An unrelated root is seeded so the test can check that rewriting a parameter leaves other
    // values in place.
    writeAll(current, R"({"Other": {"k": 1.0}, "TriggerIn": {"enable": false}})");
    auto trigger = tool("TriggerIn", ToolType::TriggerIn);
    trigger->addBool("enable", false);
    auto etf = tool("EventTrailFilter", ToolType::EventTrailFilter);
    etf->addEnum("type", {"TRAIL", "STC"}, "TRAIL").addInt("threshold", 0, 100, 10, 10);
    auto biases = tool("Biases", ToolType::Biases);
    biases->addInt("bias_on", 0, 100, 0, 0);
    SidebarDvsSettingUI panel;
    panel.setTriggerInToolUI(trigger);
    panel.setEventTrailFilterToolUI(etf);
    panel.setBiasesToolUI(biases);

    // The switch starts false, so the click turns it to true.
    QTest::mouseClick(rowOf<SettingBaseWithSwitchButton>(panel.box(ToolType::TriggerIn), "enable")->switchButton(),
                      Qt::LeftButton);
    // The slot is called directly instead of going through the popup list.
    rowOf<SettingBaseWithComboBox>(panel.box(ToolType::EventTrailFilter), "type")->slotItemValueChanged("type", "STC");
    typeInto(rowOf<SettingBaseWithLineEdit>(panel.box(ToolType::Biases), "bias_on"), "42");

    const json j = file(panel);
    EXPECT_TRUE(j["TriggerIn"]["enable"].is_boolean());
    EXPECT_TRUE(j["TriggerIn"]["enable"].get<bool>());
    EXPECT_EQ(j["EventTrailFilter"]["type"], "STC");
    EXPECT_TRUE(j["Biases"]["bias_on"].is_number_integer()); // the missing root is made
    EXPECT_EQ(j["Biases"]["bias_on"], 42);
    EXPECT_TRUE(j["Other"]["k"].is_number_float()); // untouched values keep their kind
    EXPECT_TRUE(trigger->value<bool>("enable"));
    EXPECT_EQ(biases->value<int>("bias_on"), 42);
    // The layout of the parameter files: sorted, four spaces, no final line break.
    EXPECT_FALSE(written(panel).endsWith('\n'));
    // Biases sorts ahead of EventTrailFilter, Other and TriggerIn, so it opens the file.
    EXPECT_TRUE(written(panel).startsWith("{\n    \"Biases\": {\n        \"bias_on\": 42\n    },"));
}

TEST_F(DvsPanel, ARefusedValueIsNotWrittenAndTheRowShowsIt)
{
    auto erc = tool("EventRateControl", ToolType::EventRateControl);
    erc->addInt("max_event_rate", 0, 320, 320, 320).addBool("enable", false);
    // A name in refused makes the tool reject every set of that parameter.
    erc->refused = {"max_event_rate", "enable"};
    auto af = tool("AntiFlicker", ToolType::AntiFlicker);
    af->addFloat("duty_cycle", 0.5F, 93.75F, 0.5F, 0.5F);
    SidebarDvsSettingUI panel;
    panel.setEventRateControlToolUI(erc);
    panel.setAntiFlickerToolUI(af);

    auto* rate = rowOf<SettingBaseWithLineEdit>(panel.box(ToolType::EventRateControl), "max_event_rate");
    typeInto(rate, "100");
    // The refused value leaves the field with the red border, and nothing is written.
    EXPECT_EQ(borderOf(rate), "border: 1px solid #FF6058;");
    auto* toggle = rowOf<SettingBaseWithSwitchButton>(panel.box(ToolType::EventRateControl), "enable");
    QTest::mouseClick(toggle->switchButton(), Qt::LeftButton);
    // The click is refused, so the row is put back to the tool's false.
    EXPECT_FALSE(toggle->value()); // back to what the tool holds
    // 0 lies below the float's range: the tool's own check refuses it.
    typeInto(rowOf<SettingBaseWithLineEdit>(panel.box(ToolType::AntiFlicker), "duty_cycle"), "0");
    // Three refused changes leave the empty object from SetUp.
    EXPECT_EQ(file(panel), json::object());
    EXPECT_TRUE(QtMessageLog::contains("Parameter refused by the camera, not saved:"));

    erc->refused.clear();
    typeInto(rate, "120");
    // Once a value is accepted, the grey border is back.
    EXPECT_EQ(borderOf(rate), "border: 1px solid #ACACAC;");
    EXPECT_EQ(file(panel)["EventRateControl"]["max_event_rate"], 120);
}

TEST_F(DvsPanel, RoiNumbersReachOnlyTheToolAndColourEveryRoiField)
{
    auto roi = tool("ROI", ToolType::ROI);
    // ROI has no root in the current file, so its changes can only be seen in the tool.
    roi->addInt("x", 0, 1279, 0, 100).addInt("y", 0, 719, 0, 50).addBool("enable", true);
    SidebarDvsSettingUI panel;
    panel.setROIToolUI(roi);
    SettingItemBox* box = panel.box(ToolType::ROI);
    auto* x = rowOf<SettingBaseWithLineEdit>(box, "x");
    auto* y = rowOf<SettingBaseWithLineEdit>(box, "y");
    EXPECT_EQ(x->value(), 100); // read from the tool
    EXPECT_TRUE(rowOf<SettingBaseWithSwitchButton>(box, "enable")->value());
    roi->refused = {"x"};
    typeInto(x, "200");
    EXPECT_EQ(borderOf(x), "border: 1px solid #FF6058;");
    // A refusal of x colours y too, because the whole ROI group is marked.
    EXPECT_EQ(borderOf(y), "border: 1px solid #FF6058;");
    roi->refused.clear();
    typeInto(x, "300");
    EXPECT_EQ(borderOf(y), "border: 1px solid #ACACAC;");
    EXPECT_EQ(roi->value<int>("x"), 300);
    // ROI changes never reach the current file.
    EXPECT_EQ(written(panel), "{}");
}

TEST_F(DvsPanel, AMissingOrDamagedCurrentFileStillLetsChangesReachTheTool)
{
    // The cases are: empty, not JSON, cut off, an array, and a tool root that is a number instead
    // of an object.
    const QByteArray damaged[] = {"", "not json", "{\"Biases\": ", "[1, 2]", "{\"Biases\": 3}"};
    for (const QByteArray& bytes : damaged) {
        writeAll(current, bytes);
        auto biases = tool("Biases", ToolType::Biases);
        biases->addInt("bias_on", 0, 100, 0, 0);
        SidebarDvsSettingUI panel;
        panel.setBiasesToolUI(biases);
        // Cleared after the build, so only messages caused by the change are matched.
        QtMessageLog::clear();
        typeInto(rowOf<SettingBaseWithLineEdit>(panel.box(ToolType::Biases), "bias_on"), "9");
        EXPECT_EQ(biases->value<int>("bias_on"), 9);
        // The damaged file is kept byte for byte. The tool still receives the value.
        EXPECT_EQ(written(panel), bytes);
        // At least one log line must match the pattern. The failing bytes are printed with the
        // error.
        EXPECT_FALSE(QtMessageLog::messages().filter(QRegularExpression("JSON|字段")).isEmpty()) << bytes.constData();
    }
    // Without any file the change still reaches the tool. The file is not created, and the read
    // message is logged.
    QFile::remove(current);
    auto biases = tool("Biases", ToolType::Biases);
    biases->addInt("bias_on", 0, 100, 0, 0);
    SidebarDvsSettingUI panel;
    panel.setBiasesToolUI(biases);
    typeInto(rowOf<SettingBaseWithLineEdit>(panel.box(ToolType::Biases), "bias_on"), "9");
    EXPECT_EQ(biases->value<int>("bias_on"), 9);
    panel.paramFileWriter().flush();
    EXPECT_FALSE(QFile::exists(current)); // never created
    EXPECT_TRUE(QtMessageLog::contains("无法打开 JSON 文件进行读取:"));
}

TEST_F(DvsPanel, AFailedRewriteLeavesTheOldFileWhole)
{
    const QByteArray old = "{\n    \"Biases\": {\n        \"bias_on\": 1\n    }\n}";
    writeAll(current, old);
    // Fails after half of the bytes, as a full disk does.
    const auto disk = std::make_shared<ConfigTestDisk>();
    disk->failWrites = true;
    // factory() gives a callable, and each call makes one output for updateJsonValue to write
    // through.
    const auto output = disk->factory()();
    EXPECT_FALSE(updateJsonValue(current, "Biases", "bias_on", QJsonValue(2), output.get()));
    EXPECT_EQ(readAll(current), old);
    // Only the original file is left, with no partial or temporary copy beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"current.json"});
    EXPECT_TRUE(QtMessageLog::contains("无法打开 JSON 文件进行写入:"));
}

// ---- values from the camera ----------------------------------------------------------------------

struct TwoTools {
    std::shared_ptr<FakeDvsCamera> camera = std::make_shared<FakeDvsCamera>();
    std::shared_ptr<FakeParamTool> erc = std::make_shared<FakeParamTool>("EventRateControl", ToolType::EventRateControl);
    std::shared_ptr<FakeParamTool> trigger = std::make_shared<FakeParamTool>("TriggerIn", ToolType::TriggerIn);
    std::shared_ptr<FakeParamTool> roi = std::make_shared<FakeParamTool>("ROI", ToolType::ROI);
    // Sync also has a max_event_rate parameter, but its value is 7. Since build makes no Sync box,
    // that value must never reach a row.
    std::shared_ptr<FakeParamTool> sync = std::make_shared<FakeParamTool>("Sync", ToolType::Sync);
    TwoTools()
    {
        erc->addInt("max_event_rate", 0, 320, 320, 320).addBool("enable", false);
        trigger->addBool("enable", true);
        roi->addInt("x", 0, 100, 0, 0).addBool("enable", false);
        sync->addInt("max_event_rate", 0, 320, 0, 7);
        // The camera holds all four tools, but build gives rows to only three of them.
        for (const auto& t : {erc, trigger, roi, sync}) {
            camera->add(t);
        }
    }
    void build(SidebarDvsSettingUI& panel)
    {
        // The camera is set before the boxes are built, so building happens with the camera
        // present.
        panel.setCamera(camera);
        panel.setTriggerInToolUI(trigger);
        panel.setEventRateControlToolUI(erc);
        panel.setROIToolUI(roi);
    }
};

TEST_F(DvsPanel, RefreshGivesEachValueToItsOwnToolsRowsOnly)
{
    TwoTools t;
    SidebarDvsSettingUI panel;
    t.build(panel);
    // Each enable row shows its own tool's value: true for TriggerIn, false for the other two.
    EXPECT_TRUE(rowOf<SettingBaseWithSwitchButton>(panel.box(ToolType::TriggerIn), "enable")->value());
    EXPECT_FALSE(rowOf<SettingBaseWithSwitchButton>(panel.box(ToolType::EventRateControl), "enable")->value());
    EXPECT_FALSE(rowOf<SettingBaseWithSwitchButton>(panel.box(ToolType::ROI), "enable")->value());
    // Sync's 7 reaches no row; the equal 320 called nothing.
    EXPECT_EQ(rowOf<SettingBaseWithLineEdit>(panel.box(ToolType::EventRateControl), "max_event_rate")->value(), 320);
    // The camera's 320 already matches the row, so the refresh called no set.
    EXPECT_TRUE(t.erc->sets.empty());
    EXPECT_EQ(written(panel), "{}");

    // A different value: one set with it and one write.
    t.erc->setParam("max_event_rate", 100);
    // Cleared so that only sets made by the refresh are counted.
    t.erc->sets.clear();
    panel.slotRefreshConfig();
    ASSERT_EQ(t.erc->sets.size(), 1U);
    EXPECT_EQ(std::get<int>(t.erc->sets[0].second), 100);
    EXPECT_EQ(file(panel)["EventRateControl"]["max_event_rate"], 100);

    // An unreadable value is skipped, with a line naming tool and parameter.
    t.trigger->unreadable = {"enable"};
    QtMessageLog::clear();
    panel.slotRefreshConfig();
    EXPECT_TRUE(QtMessageLog::contains("TriggerIn.enable"));
    EXPECT_TRUE(rowOf<SettingBaseWithSwitchButton>(panel.box(ToolType::TriggerIn), "enable")->value());
}

TEST_F(DvsPanel, DeliveredValuesReachRowsByName)
{
    TwoTools t;
    SidebarDvsSettingUI panel;
    panel.setTriggerInToolUI(t.trigger);
    panel.setEventRateControlToolUI(t.erc);
    // TriggerIn's enable is already true, so only EventRateControl's change from false shows that
    // the delivery arrived.
    panel.slotParamChangedDelivery("enable", true);
    EXPECT_TRUE(rowOf<SettingBaseWithSwitchButton>(panel.box(ToolType::EventRateControl), "enable")->value());
    panel.slotParamChangedDelivery("max_event_rate", 40);
    EXPECT_EQ(t.erc->value<int>("max_event_rate"), 40);
    // A float reaches float rows only.
    panel.slotParamChangedDelivery("max_event_rate", 50.0F);
    EXPECT_EQ(t.erc->value<int>("max_event_rate"), 40);
    // The float delivery changed neither the tool nor the file.
    EXPECT_EQ(file(panel)["EventRateControl"]["max_event_rate"], 40);
}

// ---- camera, buttons and tips --------------------------------------------------------------------

struct Tips {
    explicit Tips(SidebarDvsSettingUI& panel) : spy(&panel, &SidebarDvsSettingUI::signalShowLeftBottomTips) {}
    // Argument 0 is the text and argument 1 the type. With no signal the helpers return an empty
    // string and -1.
    QString last() const { return spy.isEmpty() ? QString() : spy.last().at(0).toString(); }
    int lastType() const { return spy.isEmpty() ? -1 : spy.last().at(1).toInt(); }
    QSignalSpy spy;
};

TEST_F(DvsPanel, SetCameraPlacesTheButtonsOnceAndLoadsTheCurrentFile)
{
    writeAll(current, R"({"EventRateControl": {"max_event_rate": 99}})");
    TwoTools t;
    SidebarDvsSettingUI panel;
    Tips tips(panel);
    t.build(panel);
    // A second setCamera with the same camera must not add a second buttons row, so the count
    // stays 5.
    panel.setCamera(t.camera);
    EXPECT_EQ(t.erc->value<int>("max_event_rate"), 99);
    EXPECT_EQ(panel.columnLayout()->itemAt(0)->widget(), panel.buttonsRow());
    EXPECT_EQ(panel.columnLayout()->indexOf(panel.buttonsRow()), 0);
    EXPECT_EQ(panel.columnLayout()->count(), 5); // buttons, three boxes, stretch
    // A successful load emits no tip.
    EXPECT_EQ(tips.spy.count(), 0);
    for (const char* name : {"default_button", "refresh_button", "import_button", "export_button"}) {
        auto* b = panel.buttonsRow()->findChild<QPushButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->size(), QSize(60, 20));
    }

    // Ethernet cameras and the 320 camera load no file.
    for (const auto& d : {FakeDvsCamera::description("E", "Fake", tavrion::ETHERNET),
                          FakeDvsCamera::description("T", "Tavrion.320camera")}) {
        auto other = std::make_shared<FakeDvsCamera>(d);
        auto erc = std::make_shared<FakeParamTool>("EventRateControl", ToolType::EventRateControl);
        erc->addInt("max_event_rate", 0, 320, 320, 320);
        other->add(erc);
        panel.setCamera(other);
        EXPECT_EQ(erc->value<int>("max_event_rate"), 320);
    }
    // "Tavrion.320camera " is not the 320 camera.
    auto spaced = std::make_shared<FakeDvsCamera>(FakeDvsCamera::description("S", "Tavrion.320camera "));
    auto erc = std::make_shared<FakeParamTool>("EventRateControl", ToolType::EventRateControl);
    erc->addInt("max_event_rate", 0, 320, 320, 320);
    spaced->add(erc);
    panel.setCamera(spaced);
    // The trailing space makes the name differ, so the file's 99 is loaded.
    EXPECT_EQ(erc->value<int>("max_event_rate"), 99);
}

TEST_F(DvsPanel, AFileThatDoesNotApplyIsReportedWhenTheCameraOpens)
{
    const QByteArray bad[] = {"not json", "{\"EventRateControl\": {", "[1]",
                              "{\"EventRateControl\": {\"max_event_rate\": \"x\"}}",
                              "{\"EventRateControl\": {\"max_event_rate\": 4294967297}}"};
    for (const QByteArray& bytes : bad) {
        writeAll(current, bytes);
        TwoTools t;
        SidebarDvsSettingUI panel;
        Tips tips(panel);
        t.build(panel);
        // Each bad file gives one error tip. Its argument 2 is the path, and the boxes are still
        // built.
        ASSERT_EQ(tips.spy.count(), 1) << bytes.constData();
        EXPECT_EQ(tips.last(), "Failed to load camera parameters.");
        EXPECT_EQ(tips.lastType(), TrMessageError);
        EXPECT_EQ(tips.spy.last().at(2).toString(), current);
        EXPECT_NE(panel.box(ToolType::EventRateControl), nullptr);
    }
}

TEST_F(DvsPanel, DefaultLoadAndExportReportTheirOutcome)
{
    TestHooks hooks;
    TwoTools t;
    SidebarDvsSettingUI panel;
    Tips tips(panel);
    t.build(panel);
    auto click = [&](const char* name) {
        QTest::mouseClick(panel.buttonsRow()->findChild<QPushButton*>(name), Qt::LeftButton);
    };

    // Without a default file the click fails and reports it.
    click("default_button"); // no default file
    EXPECT_EQ(tips.last(), "Camera parameters loaded failed.");
    EXPECT_EQ(tips.lastType(), TrMessageError);
    writeAll(config->dvsDefaultConfigPath, R"({"EventRateControl": {"max_event_rate": 64}})");
    click("default_button");
    EXPECT_EQ(tips.last(), "Camera parameters loaded successfully.");
    EXPECT_EQ(tips.lastType(), TrMessageSuccess);
    EXPECT_EQ(rowOf<SettingBaseWithLineEdit>(panel.box(ToolType::EventRateControl), "max_event_rate")->value(), 64);

    // With no answers prepared, import is cancelled and export ends without a tip. Only the import
    // opened a file dialog, and the test checks its caption and filter.
    const int before = tips.spy.count();
    click("import_button"); // cancelled
    click("export_button");
    EXPECT_EQ(tips.spy.count(), before);
    EXPECT_EQ(hooks.count("open"), 1);
    EXPECT_EQ(hooks.calls[0].caption, "Select a JSON file");
    EXPECT_EQ(hooks.calls[0].filter, "Json file (*.json)");

    const QString exported = dir.filePath("exported.json");
    // The save answers are used in order. The second path is in a directory that does not exist,
    // so the second export fails.
    hooks.saveAnswers = {exported, dir.filePath("missing/x.json")};
    click("export_button");
    EXPECT_EQ(tips.last(), "Camera parameters exported successfully.");
    click("export_button");
    EXPECT_EQ(tips.last(), "Failed to export camera parameters.");

    t.erc->setParam("max_event_rate", 1);
    // The open answers are used in order: the exported file holding 64, a missing file, and the
    // default file.
    hooks.openAnswers = {exported, dir.filePath("nothing.json"), config->dvsDefaultConfigPath};
    click("import_button");
    EXPECT_EQ(tips.last(), "Camera parameters loaded successfully.");
    EXPECT_EQ(t.erc->value<int>("max_event_rate"), 64);
    click("import_button");
    EXPECT_EQ(tips.last(), "Failed to load camera parameters.");
    // A file with a value the camera refuses: the failure tip, and the rows show what the camera holds.
    writeAll(config->dvsDefaultConfigPath, R"({"EventRateControl": {"max_event_rate": 500, "enable": true}})");
    click("import_button");
    EXPECT_EQ(tips.last(), "Failed to load camera parameters.");
    EXPECT_TRUE(rowOf<SettingBaseWithSwitchButton>(panel.box(ToolType::EventRateControl), "enable")->value());
}

// On a slow disk the change is still being written when the file is read: each read waits for it.
TEST_F(DvsPanel, EveryReadOfTheCurrentFileGetsTheChangesMadeBeforeIt)
{
    const struct {
        const char* name;
        std::function<void(SidebarDvsSettingUI&, TestHooks&)> read;
    } reads[] = {
        {"the next camera's open", [](SidebarDvsSettingUI& panel, TestHooks&) { panel.setCamera(TwoTools().camera); }},
        {"Load of the current file",
         [this](SidebarDvsSettingUI& panel, TestHooks& hooks) {
             hooks.openAnswers = {current};
             panel.slotLoadConfig();
         }},
        {"Default, the current file being the default one",
         [this](SidebarDvsSettingUI& panel, TestHooks&) {
             // The default and current paths now name the same file.
             config->dvsDefaultConfigPath = current;
             panel.slotDefaultConfig();
         }},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.name);
        writeAll(current, R"({"EventRateControl": {"max_event_rate": 320}})");
        TestHooks hooks;
        TwoTools t;
        auto disk = std::make_shared<ConfigTestDisk>();
        disk->delayMs = 300;
        // Every write goes through the slowed disk, so the typed 40 is still being written when
        // the read starts.
        SidebarDvsSettingUI panel(disk->factory());
        t.build(panel);
        typeInto(rowOf<SettingBaseWithLineEdit>(panel.box(ToolType::EventRateControl), "max_event_rate"), "40");
        t.erc->setParam("max_event_rate", 1); // so that only the file can bring the 40 back
        r.read(panel, hooks);
        int held = 0;
        // The value is read from whichever camera the panel holds after the read.
        ASSERT_TRUE(panel.camera()->getTool(ToolType::EventRateControl)->getParam("max_event_rate", held));
        EXPECT_EQ(held, 40);
    }
}

TEST_F(DvsPanel, ResetAndAnEmptyCameraTakeTheButtonsAway)
{
    TwoTools t;
    // Visibility only counts inside a shown window. The window owns the panel and deletes it.
    QWidget window;
    auto* panel = new SidebarDvsSettingUI(&window);
    window.show();
    t.build(*panel);
    EXPECT_TRUE(panel->buttonsRow()->isVisible());
    panel->resetToolUIs();
    EXPECT_FALSE(panel->buttonsRow()->isVisible());
    for (const char* name : {"default_button", "refresh_button", "import_button", "export_button"}) {
        EXPECT_FALSE(panel->buttonsRow()->findChild<QPushButton*>(name)->isVisible());
    }
    // After the reset only the stretch is left in the column.
    EXPECT_EQ(panel->columnLayout()->count(), 1);
    EXPECT_EQ(panel->camera(), t.camera); // reset keeps the camera
    t.build(*panel);
    EXPECT_TRUE(panel->buttonsRow()->isVisible());
    panel->setCamera(nullptr);
    EXPECT_EQ(panel->camera(), nullptr);
    EXPECT_FALSE(panel->buttonsRow()->isVisible());
    // A null camera takes the buttons row out of the layout, not just out of sight.
    EXPECT_EQ(panel->columnLayout()->indexOf(panel->buttonsRow()), -1);
}

} // namespace
