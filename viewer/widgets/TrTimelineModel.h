#pragma once

#include <QColor>
#include <QRect>
#include <QVector>

#include <cstdint>

// The timeline's values, geometry and mouse rules, without a widget, so tests drive every case
// on plain numbers. TrThreeHandleSlider paints what this computes and emits what it reports.
//
// Contract:
// - Values are unsigned 64-bit; range is maximum - minimum modulo 2^64.
// - The fraction of a value along the track is clamped into [0, 1] for drawing and hit-testing
//   only; a value below the minimum sits at the left end. Stored values are never clamped by it.
// - With a zero range, or a width of at most 12 pixels, every item sits where f = 0 puts it and
//   valueAt() gives the minimum; nothing divides by zero.
// - valueAt() saturates at 2^64 - 1 instead of overflowing the conversion from double.
class TrTimelineModel {
public:
    enum class Handle { None, Lower, Upper, Centre };

    // What a mouse press or move changed, for the widget to repaint and signal.
    struct Outcome {
        bool repaint = false;
        bool lowerChanged = false;      // emit lowerValueChanged(lower)
        bool upperChanged = false;      // emit upperValueChanged(upper)
        bool centreTrackClick = false;  // emit centerValueTrackClick(centre)
        bool centreMoved = false;       // emit centerValueMove(centre)
    };

    struct Marker {
        uint64_t value;
        QColor colour;
    };

    // The ten geometry constants, in pixels.
    static constexpr int kGrooveThickness = 10;
    static constexpr int kSpanRadiusOneHandle = 5; // constant 2; 0 in three-handle mode
    static constexpr int kSideHandleWidth = 6;
    static constexpr int kSideHandleHeight = 27;
    static constexpr int kSideHandleRadius = 3;
    static constexpr int kCentreHandleWidth = 20;
    static constexpr int kCentreHandleHeight = 20;
    static constexpr int kCentreHandleRadius = 10;
    static constexpr int kCentreBorderWidth = 3;
    static constexpr int kCentreTravelReserve = 26;

    explicit TrTimelineModel(int handleMode = 1);

    // Setters as the widget's slots: they clamp as stated and never signal.
    void setMinimum(uint64_t aMinimum);
    void setMaximum(uint64_t aMaximum);
    void setLowerValue(uint64_t aLowerValue);
    void setUpperValue(uint64_t aUpperValue);
    void setCenterValue(uint64_t centerValue);
    // Stores the mode and resets lower and upper to the range ends.
    void setHandleMode(int mode);

    uint64_t minimum() const { return m_minimum; }
    uint64_t maximum() const { return m_maximum; }
    uint64_t range() const { return m_range; }
    uint64_t storedLower() const { return m_lower; }
    uint64_t storedUpper() const { return m_upper; }
    uint64_t centre() const { return m_centre; }
    // The range ends in one-handle mode, whatever is stored.
    uint64_t lowerValue() const;
    uint64_t upperValue() const;
    int handleMode() const { return m_handleMode; }
    bool threeHandles() const { return m_handleMode == 3; }
    int spanRadius() const { return m_spanRadius; }
    Handle pressed() const;
    int64_t pressOffset() const { return m_pressOffset; }

    // Geometry for a widget of width w and height h.
    float fraction(uint64_t v, int w) const;
    int lowerX(int w) const;
    int upperX(int w) const;
    int centreX(int w) const;
    int markerX(uint64_t v, int w) const;
    QRect lowerRect(int w, int h) const;
    QRect upperRect(int w, int h) const;
    QRect centreRect(int w, int h) const;
    static QRect grooveRect(int w, int h);
    // Pixel to value: minimum + q / (w - 12) * range; a negative q gives the minimum.
    uint64_t valueAt(int64_t q, int w) const;

    // Mouse rules; the widget calls these only while the left button is held (release: always).
    Outcome press(int x, int y, int w, int h);
    Outcome move(int x, int w);
    void release();

    void addMarker(uint64_t value, const QColor& colour);
    const QVector<Marker>& markers() const { return m_markers; }
    // The markers to stroke for width w, in list order: only those in [minimum, maximum], and of
    // those on one pixel column only the ones that still show (from the last opaque one on).
    // Stroking these gives the same picture as stroking every marker in range.
    QVector<Marker> markersToDraw(int w) const;

private:
    bool degenerate(int w) const { return m_range == 0 || w <= 12; }

    uint64_t m_minimum = 0;
    uint64_t m_maximum = UINT64_MAX;
    uint64_t m_lower = 0;
    uint64_t m_upper = UINT64_MAX;
    uint64_t m_centre;
    uint64_t m_range = UINT64_MAX;
    int m_handleMode = 1;
    int m_spanRadius = kSpanRadiusOneHandle;
    bool m_lowerPressed = false;
    bool m_upperPressed = false;
    bool m_centrePressed = false;
    int64_t m_pressOffset = 0;
    QVector<Marker> m_markers;
};
