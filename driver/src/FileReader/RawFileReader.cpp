#include "tavrion/RawFileReader.h"

namespace tavrion {

namespace {

std::shared_ptr<std::vector<Event2D>> noEvents()
{
    return std::make_shared<std::vector<Event2D>>();
}

} // namespace

RawFileReader::RawFileReader(std::string path) : path_(std::move(path)) {}

RawFileReader::~RawFileReader() = default;

bool RawFileReader::loadFile() { return false; }
bool RawFileReader::getStartTimeStamp(u64&) { return false; }
bool RawFileReader::getEndTimeStamp(u64&) { return false; }
bool RawFileReader::getMaxEvents(u64&) { return false; }
bool RawFileReader::reachedEndOfEvents() { return true; }
bool RawFileReader::seekTime(u64) { return false; }
bool RawFileReader::seekNEvents(u64) { return false; }
u64 RawFileReader::getCurrentPosTimeStamp() { return 0; }
u64 RawFileReader::getCurrentPosEventNum() { return 0; }
std::shared_ptr<std::vector<Event2D>> RawFileReader::getNEvents(u64) { return noEvents(); }
std::shared_ptr<std::vector<Event2D>> RawFileReader::getNEventsGivenStartTimeStamp(u64, u64) { return noEvents(); }
std::shared_ptr<std::vector<Event2D>> RawFileReader::getNEventsGivenStartEvent(u64, u64) { return noEvents(); }
std::shared_ptr<std::vector<Event2D>> RawFileReader::getNTimeEvents(u64) { return noEvents(); }
std::shared_ptr<std::vector<Event2D>> RawFileReader::getNTimeEventsGivenStartTimeStamp(u64, u64) { return noEvents(); }
std::shared_ptr<std::vector<Event2D>> RawFileReader::getNTimeEventsGivenStartEvent(u64, u64) { return noEvents(); }
bool RawFileReader::extractEventData(u64, u64, std::string) { return false; }
bool RawFileReader::exportEventDataToVideo(u64, u64, std::string) { return false; }
u32 RawFileReader::addTriggerInCallback(std::function<void(EventTriggerIn)>) { return 0; }
bool RawFileReader::removeTriggerInCallback(u32) { return false; }
u16 RawFileReader::getWidth() const { return 1280; }
u16 RawFileReader::getHeight() const { return 720; }

} // namespace tavrion
