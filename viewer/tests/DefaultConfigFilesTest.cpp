// The shipped default parameter files: what the simulated cameras export with their default
// tools, and loadable into them again.
//
// To remake the files after the cameras' defaults changed:
//   TAVSCOPE_WRITE_DEFAULT_CONFIGS=viewer/config bin/TavscopeTests --gtest_filter='DefaultConfigFiles.*'
#include "tavrion/DvsCameraManager.h"
#include "tavrion/FusionCamera.h"
#include "tavrion/Simulation.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const char* const kDvsFile = "dvs_default_config.json";
const char* const kFusionFile = "fusion_cmaera_default_config.json";

QString shipped(const char* name)
{
    return QCoreApplication::applicationDirPath() + "/config/" + name;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class DefaultConfigFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        tavrion::sim::reset();
        tavrion::sim::setDelayScale(0);
        tavrion::sim::addDefaultDevices();
        manager.getCameraDescs(); // cameras open only once discovered
        dvs = manager.openCamera("SIMK4-0001");
        fusion = manager.openFusionCamera("SIMKELVRA-0001");
        ASSERT_TRUE(dvs);
        ASSERT_TRUE(fusion);
        // The combined camera limits its event rate to 40 MEv/s from its open on, so its export
        // holds a rate that loading it takes.
        auto rate = fusion->getTool(tavrion::ToolType::EventRateControl);
        ASSERT_TRUE(rate);
        int value = 0;
        ASSERT_TRUE(rate->getParam("max_event_rate", value));
        ASSERT_EQ(value, 40);
    }
    void TearDown() override
    {
        dvs.reset();
        fusion.reset();
        tavrion::sim::reset();
    }

    // Where a fresh export goes: the source folder when remaking the files, a scratch folder otherwise.
    QString exportFolder()
    {
        const QString target = qEnvironmentVariable("TAVSCOPE_WRITE_DEFAULT_CONFIGS");
        return target.isEmpty() ? scratch.path() : target;
    }

    tavrion::DvsCameraManager manager;
    std::shared_ptr<tavrion::DvsCamera> dvs;
    std::shared_ptr<tavrion::FusionCamera> fusion;
    QTemporaryDir scratch;
};

TEST_F(DefaultConfigFiles, AreTheExportOfTheSimulatedCamerasDefaults)
{
    const QString dir = exportFolder();
    ASSERT_TRUE(dvs->exportCameraConfigParams((dir + "/" + kDvsFile).toLocal8Bit().toStdString()));
    ASSERT_TRUE(fusion->exportCameraConfigParams((dir + "/" + kFusionFile).toLocal8Bit().toStdString()));
    if (dir != scratch.path()) {
        GTEST_SKIP() << "written into " << dir.toStdString();
    }
    for (const char* name : {kDvsFile, kFusionFile}) {
        const QByteArray expected = readAll(dir + "/" + name);
        ASSERT_FALSE(expected.isEmpty()) << name;
        EXPECT_EQ(readAll(shipped(name)), expected) << name << " differs from a fresh export; remake it";
    }
}

TEST_F(DefaultConfigFiles, LoadIntoTheCamerasTheyWereMadeFor)
{
    const QByteArray dvsText = readAll(shipped(kDvsFile));
    const QByteArray fusionText = readAll(shipped(kFusionFile));
    ASSERT_TRUE(dvsText.startsWith("{")) << shipped(kDvsFile).toStdString();
    ASSERT_TRUE(fusionText.startsWith("{")) << shipped(kFusionFile).toStdString();
    // The IMX636 file names every tool of the 1280 x 720 cameras, the combined camera's has no Sync.
    for (const char* tool : {"\"AntiFlicker\"", "\"Biases\"", "\"EventRateControl\"", "\"EventTrailFilter\"", "\"ROI\"",
                             "\"Sync\"", "\"TriggerIn\""}) {
        EXPECT_TRUE(dvsText.contains(tool)) << tool;
    }
    EXPECT_FALSE(fusionText.contains("\"Sync\""));

    EXPECT_TRUE(dvs->loadCameraConfigParams(shipped(kDvsFile).toLocal8Bit().toStdString()));
    EXPECT_TRUE(fusion->loadCameraConfigParams(shipped(kFusionFile).toLocal8Bit().toStdString()));
    // Loading the defaults leaves the cameras at their defaults.
    const QString again = scratch.path() + "/again.json";
    ASSERT_TRUE(dvs->exportCameraConfigParams(again.toLocal8Bit().toStdString()));
    EXPECT_EQ(readAll(again), dvsText);
    ASSERT_TRUE(fusion->exportCameraConfigParams(again.toLocal8Bit().toStdString()));
    EXPECT_EQ(readAll(again), fusionText);
}

} // namespace
