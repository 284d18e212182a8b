#include "tavrion/Mp4FileReader.h"

namespace tavrion {

Mp4FileReader::Mp4FileReader(std::string path) : ApsFileReader(path), path_(std::move(path)) {}

Mp4FileReader::~Mp4FileReader() = default;

bool Mp4FileReader::loadFile() { return false; }
bool Mp4FileReader::seekTime(u64) { return false; }
bool Mp4FileReader::getTimeStamps(std::vector<u64>&) { return false; }
bool Mp4FileReader::getNextFrame(ApsFrame&) { return false; }
bool Mp4FileReader::getNFrame(int, ApsFrame&) { return false; }
bool Mp4FileReader::getFrameGivenTimeStamp(u64, ApsFrame&) { return false; }

} // namespace tavrion
