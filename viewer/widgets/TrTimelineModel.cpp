/*
 * Holds the timeline's values and geometry apart from any widget: a uint64 range with lower, upper
 * and centre values, the mapping between values and pixel columns, the mouse rules and the marker
 * list. Values map to x through a float fraction of the range scaled along a track of w - 32
 * pixels in three-handle mode and w - 12 otherwise, and valueAt maps back over w - 12. press picks
 * the held handle and a grab offset that move subtracts; release clears the hold.
 */
#include "TrTimelineModel.h"

#include <algorithm>
#include <vector>

namespace {

// 2^64 as a double: any result at or above it saturates instead of overflowing the conversion.
constexpr double kTwoTo64 = 18446744073709551616.0;

// max(min(v, high), low): low wins when the bounds cross, unlike std::clamp.
uint64_t bound(uint64_t v, uint64_t low, uint64_t high)
{
    // Example: bound(5, 10, 8) takes min(5, 8) = 5, then max(5, 10) = 10.
    return std::max(std::min(v, high), low);
}

// A product in single precision, truncated toward zero.
int along(float f, int length)
{
    return static_cast<int>(f * static_cast<float>(length));
}

} // namespace

// m_centre's initializer reads m_lower and m_upper, so it relies on those members being declared
// before it in the class.
TrTimelineModel::TrTimelineModel(int handleMode)
    : m_centre((m_upper - m_lower) / 2)
{
    m_handleMode = handleMode;
    m_spanRadius = handleMode == 3 ? 0 : kSpanRadiusOneHandle;
}

// ---- setters --------------------------------------------------------------------------------

void TrTimelineModel::setMinimum(uint64_t aMinimum)
{
    m_minimum = aMinimum;
    m_range = m_maximum - m_minimum;
    // Setting the minimum resets the lower value to it; the upper and centre values stay as they
    // were.
    m_lower = m_minimum;
}

void TrTimelineModel::setMaximum(uint64_t aMaximum)
{
    m_maximum = aMaximum;
    m_range = m_maximum - m_minimum;
    m_upper = m_maximum;
}

void TrTimelineModel::setLowerValue(uint64_t aLowerValue)
{
    // Example in three-handle mode with minimum 10 and centre 50: a request of 80 stores 50 and
    // one of 5 stores 10; a centre below the minimum yields the minimum.
    m_lower = threeHandles() ? std::max(std::min(aLowerValue, m_centre), m_minimum)
                             : std::max(std::min(aLowerValue, m_maximum), m_minimum);
}

void TrTimelineModel::setUpperValue(uint64_t aUpperValue)
{
    // When the centre lies above the maximum, the maximum wins.
    m_upper = threeHandles() ? std::min(std::max(aUpperValue, m_centre), m_maximum)
                             : std::min(std::max(aUpperValue, m_minimum), m_maximum);
}

void TrTimelineModel::setCenterValue(uint64_t centerValue)
{
    m_centre = bound(centerValue, m_lower, m_upper);
}

void TrTimelineModel::setHandleMode(int mode)
{
    m_handleMode = mode;
    m_spanRadius = mode == 3 ? 0 : kSpanRadiusOneHandle;
    // A mode change drops the stored lower and upper values and leaves the centre where it is.
    m_lower = m_minimum;
    m_upper = m_maximum;
}

uint64_t TrTimelineModel::lowerValue() const
{
    return threeHandles() ? m_lower : m_minimum;
}

uint64_t TrTimelineModel::upperValue() const
{
    return threeHandles() ? m_upper : m_maximum;
}

TrTimelineModel::Handle TrTimelineModel::pressed() const
{
    if (m_centrePressed) {
        return Handle::Centre;
    }
    if (m_lowerPressed) {
        return Handle::Lower;
    }
    return m_upperPressed ? Handle::Upper : Handle::None;
}

// ---- geometry -------------------------------------------------------------------------------

float TrTimelineModel::fraction(uint64_t v, int w) const
{
    // Values below the minimum (a centre left at 0 before a recording's range arrives) would
    // wrap to a huge fraction; they sit at the left end instead.
    if (degenerate(w) || v <= m_minimum) {
        return 0.0f;
    }
    // Example: minimum 1000, range 2000 and value 1500 give 0.25; a value above the maximum gives
    // 1.
    const double f = static_cast<double>(v - m_minimum) / static_cast<double>(m_range);
    return static_cast<float>(std::min(f, 1.0));
}

int TrTimelineModel::lowerX(int w) const
{
    // Example with w 332 and fraction 0.25: three-handle mode gives along(0.25, 300) = 75,
    // one-handle mode along(0.25, 320) = 80.
    return threeHandles() ? along(fraction(m_lower, w), w - 32) : along(fraction(m_lower, w), w - 12);
}

int TrTimelineModel::upperX(int w) const
{
    return threeHandles() ? along(fraction(m_upper, w), w - 32) + 26
                          : along(fraction(m_upper, w), w - 12) + kSideHandleWidth;
}

int TrTimelineModel::centreX(int w) const
{
    return threeHandles() ? along(fraction(m_centre, w), w - 32) + 6
                          : along(fraction(m_centre, w), w - kCentreTravelReserve) + kCentreBorderWidth;
}

int TrTimelineModel::markerX(uint64_t v, int w) const
{
    return along(fraction(v, w), w - 12);
}

QRect TrTimelineModel::lowerRect(int w, int h) const
{
    return {lowerX(w), (h - kSideHandleHeight) / 2, kSideHandleWidth, kSideHandleHeight};
}

QRect TrTimelineModel::upperRect(int w, int h) const
{
    return {upperX(w), (h - kSideHandleHeight) / 2, kSideHandleWidth, kSideHandleHeight};
}

QRect TrTimelineModel::centreRect(int w, int h) const
{
    return {centreX(w), (h - kCentreHandleHeight) / 2, kCentreHandleWidth, kCentreHandleHeight};
}

QRect TrTimelineModel::grooveRect(int w, int h)
{
    return {0, (h - kGrooveThickness) / 2, w, kGrooveThickness};
}

uint64_t TrTimelineModel::valueAt(int64_t q, int w) const
{
    // A negative column gives the minimum; nothing here caps the result at the maximum, so callers
    // bound it.
    if (q < 0 || degenerate(w)) {
        return m_minimum;
    }
    // Example: minimum 0, range 1000, w 112 and q 50 give 50 / 100 * 1000 = 500.
    const double v = static_cast<double>(m_minimum)
                     + (static_cast<double>(q) / static_cast<double>(w - 12)) * static_cast<double>(m_range);
    return v >= kTwoTo64 ? UINT64_MAX : static_cast<uint64_t>(v);
}

// ---- mouse ----------------------------------------------------------------------------------

TrTimelineModel::Outcome TrTimelineModel::press(int x, int y, int w, int h)
{
    const QPoint at(x, y);
    release();
    Outcome out;
    // The centre handle is tested first, so it wins where it overlaps a side handle.
    if (centreRect(w, h).contains(at)) {
        m_centrePressed = true;
        // move then passes valueAt the centre's x at the press plus the drag distance, so the
        // handle moves with the pointer without jumping to it.
        m_pressOffset = int64_t{x} - kCentreTravelReserve / 2 - centreX(w);
    } else if (lowerRect(w, h).contains(at)) {
        m_lowerPressed = true;
        m_pressOffset = int64_t{x} - 3 - lowerX(w);
    } else if (upperRect(w, h).contains(at)) {
        m_upperPressed = true;
        m_pressOffset = int64_t{x} - 3 - upperX(w);
    } else {
        // A press off every handle moves the centre to the value under the pointer, bounded by
        // lower and upper; nothing is held, so later moves change nothing.
        m_centre = bound(valueAt(int64_t{x} - kCentreTravelReserve / 2, w), m_lower, m_upper);
        out.repaint = true;
        out.centreTrackClick = true;
    }
    return out;
}

TrTimelineModel::Outcome TrTimelineModel::move(int x, int w)
{
    Outcome out;
    const int64_t grabbed = int64_t{x} - m_pressOffset;
    if (m_lowerPressed && threeHandles()) {
        if (x < 0) {
            return out;
        }
        // The lower handle's right edge has reached the centre handle: it stops at the centre.
        setLowerValue(grabbed + 3 > centreX(w) ? m_centre : valueAt(grabbed - 3, w));
        out.repaint = out.lowerChanged = true;
        return out;
    }
    if (m_upperPressed && threeHandles()) {
        // The upper handle stops at the centre once its grabbed x comes within 26 pixels of the
        // centre handle's x.
        setUpperValue(grabbed < int64_t{centreX(w)} + 26 ? m_centre : valueAt(grabbed - 9, w));
        out.repaint = out.upperChanged = true;
        return out;
    }
    if (!m_centrePressed) {
        return out;
    }
    if (threeHandles()) {
        // When the pointer leaves the gap between the side handles, the centre is only re-bounded
        // and repainted, with no centreMoved.
        if (x > upperX(w) || x < lowerX(w) + kSideHandleWidth) {
            m_centre = bound(m_centre, m_lower, m_upper);
            out.repaint = true;
            return out;
        }
    } else if (x < 0 || x > w) {
        return out;
    }
    m_centre = bound(valueAt(grabbed - kCentreTravelReserve / 2, w), m_lower, m_upper);
    out.repaint = out.centreMoved = true;
    return out;
}

void TrTimelineModel::release()
{
    m_lowerPressed = m_upperPressed = m_centrePressed = false;
}

// ---- markers --------------------------------------------------------------------------------

void TrTimelineModel::addMarker(uint64_t value, const QColor& colour)
{
    m_markers.append(Marker{value, colour});
}

QVector<TrTimelineModel::Marker> TrTimelineModel::markersToDraw(int w) const
{
    QVector<Marker> kept;
    if (m_markers.isEmpty()) {
        return kept;
    }
    // Every stroke on one column covers the same pixels, so an opaque stroke hides all strokes
    // on its column before it. Walk backwards and keep what still shows.
    std::vector<bool> hidden(static_cast<size_t>(std::max(w - 11, 1)), false);
    for (auto it = m_markers.crbegin(); it != m_markers.crend(); ++it) {
        if (it->value < m_minimum || it->value > m_maximum) {
            continue;
        }
        const auto column = static_cast<size_t>(std::max(markerX(it->value, w), 0));
        if (column >= hidden.size() || hidden[column]) {
            continue;
        }
        kept.append(*it);
        // Only an opaque stroke hides the ones before it; a translucent one lets them show
        // through.
        if (it->colour.alpha() == 255) {
            hidden[column] = true;
        }
    }
    // Reversing restores insertion order, so later markers are painted over earlier ones.
    std::reverse(kept.begin(), kept.end());
    return kept;
}
