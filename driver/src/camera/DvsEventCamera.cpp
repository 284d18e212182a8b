/*
 * Event camera over a USB or Ethernet link. On init it picks one of two set-ups from the
 * description's vendor and product ids: 320×320 or 1280×720. That choice fixes the size, the EVT3
 * format string, the register map, the decoder, the sensor class and the tools built over the
 * register controller. Decoded events and triggers go to the DvsCameraPrivate handlers. start
 * wraps the sensor start in the shared acquisition start, and releaseDevice returns everything to
 * the 1280×720 defaults.
 */
#include "tavrion/DvsEventCamera.h"

#include <stdexcept>

#include "EventCameraTools.h"
#include "tavrion/DecoderFactory.h"
#include "tavrion/EthInterface.h"
#include "tavrion/Genx320Sensor.h"
#include "tavrion/Imx6x6Sensor.h"
#include "tavrion/RegisterTables.h"
#include "tavrion/UsbInterface.h"

namespace tavrion {

namespace {

constexpr const char* kFormat1280 = "EVT3;height=720;width=1280";
constexpr const char* kFormat320 = "EVT3;height=320;width=320";

} // namespace

DvsEventCamera::DvsEventCamera(CameraDescription description_)
    : DvsCameraPrivate(std::move(description_)), rawEventFormat(kFormat1280)
{
}

DvsEventCamera::~DvsEventCamera()
{
    // The threads call this object's overrides: stop them while it still stands.
    shutdown();
}

bool DvsEventCamera::isConnected()
{
    // False before init and after releaseDevice, when no interface is held.
    return deviceInterface && deviceInterface->isConnected();
}

uint16_t DvsEventCamera::getWidth()
{
    return width;
}

uint16_t DvsEventCamera::getHeight()
{
    return height;
}

RawEventStreamFormat DvsEventCamera::getRawEventStreamFormat()
{
    return rawEventFormat;
}

bool DvsEventCamera::updateCameraFirmware(std::string path, uint32_t value)
{
    // Only an Ethernet camera whose interface is actually an EthInterface can take firmware; every
    // other case returns false.
    if (description.interfaceType != ETHERNET) {
        return false;
    }
    auto* eth = dynamic_cast<EthInterface*>(deviceInterface.get());
    return eth != nullptr && eth->updateFirmware(std::move(path), value);
}

// Releases the parts in the reverse of the order init creates them, then restores the 1280×720
// defaults so a later init and the file header start from them.
void DvsEventCamera::releaseDevice()
{
    tools.clear();
    sensor.reset();
    decoder.reset();
    registerController.reset();
    deviceInterface.reset();
    width = 1280;
    height = 720;
    rawEventFormat = RawEventStreamFormat(kFormat1280);
    is320 = false;
    fileInfo.width = width;
    fileInfo.height = height;
}

int DvsEventCamera::init()
{
    // A second init does nothing and reports success.
    if (inited) {
        return 0;
    }
    try {
        std::shared_ptr<Interface> interface;
        if (description.interfaceType == USB) {
            interface = UsbInterface::createUsbInterface(description);
        } else if (description.interfaceType == ETHERNET) {
            interface = EthInterface::createEthInterface(description);
        }
        // An interface type other than USB or ETHERNET, or a failed creation, returns here before
        // anything needs releasing.
        if (!interface) {
            return -1;
        }
        deviceInterface = interface;
        deviceInterface->init(&interfaceContext);

        // Only this exact vendor and product pair selects the 320×320 set-up; every other device
        // uses 1280×720.
        is320 = description.vendorId == 0x04B5 && description.productId == 0xFFFF;
        width = is320 ? 320 : 1280;
        height = is320 ? 320 : 720;
        rawEventFormat = RawEventStreamFormat(is320 ? kFormat320 : kFormat1280);
        registerController = is320 ? std::make_shared<RegisterController>(deviceInterface, genx320RegisterMap,
                                                                          genx320RegisterMapSize, genx320RegisterPrefix)
                                   : std::make_shared<RegisterController>(deviceInterface, imx636RegisterMap,
                                                                          imx636RegisterMapSize, imx636RegisterPrefix);
        fileInfo.width = width;
        fileInfo.height = height;

        // The decoder is chosen from the format set just above, so the format has to be assigned
        // first.
        decoder = DecoderFactory::createUniqueDecoder(getRawEventStreamFormat());
        if (!decoder) {
            throw std::runtime_error("No decoder for the camera's event format");
        }
        decoder->setEventsStreamHandleCallback([this](Event2D* first, Event2D* last) { eventStreamArrived(first, last); });
        decoder->setTriggerInCallback([this](EventTriggerIn trigger) { triggerInArrived(trigger); });

        if (is320) {
            sensor = std::make_unique<Genx320Sensor>();
        } else {
            sensor = std::make_unique<Imx6x6Sensor>();
        }
        // The sensor callbacks capture their own copy of the controller pointer, so they never
        // read the member that releaseDevice resets.
        auto regs = registerController;
        sensor->setApplyRegisterOperationSequenceCallback(
            [regs](const std::vector<RegisterOperation>& ops) { regs->applyRegisterOperationSequence(ops); });
        sensor->setWriteRegisterFieldCallback([regs](const std::string& reg, const std::string& field, uint32_t value) {
            regs->writeRegisterField(reg, field, value);
        });
        sensor->init(deviceInterface);

        tools = createEventCameraTools(is320, registerController);
        inited = true;
        return 0;
    } catch (...) {
        releaseDevice();
        throw;
    }
}

int DvsEventCamera::start()
{
    return startAcquisition([this] {
        // A non-zero sensor start makes startAcquisition return -1. On Ethernet, the link's event
        // stream is switched on only after the sensor has started.
        if (sensor->start() != 0) {
            return -1;
        }
        if (description.interfaceType == ETHERNET) {
            if (auto* eth = dynamic_cast<EthInterface*>(deviceInterface.get())) {
                eth->setEventStream(true);
            }
        }
        return 0;
    });
}

} // namespace tavrion
