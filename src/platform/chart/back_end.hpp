#pragma once
// Where figures go when a chart saves or shows them. The process-wide static back end is by default
// the PNG back end (Cairo and Pango): saving writes a PNG file at the requested resolution, showing
// hands a PNG image to the front end when the host shows images. A test installs a recording back end
// that keeps each saved or shown figure, laid out, and writes nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/chart/drawing.hpp"
#include "platform/chart/figure.hpp"
#include "platform/chart/layout.hpp"

namespace korva_free::chart {

struct SaveOptions {
    double dpi = 100.0;
    bool bbox_tight = false;   // crop (or extend) the image to what is drawn, plus pad_inches
    double pad_inches = 0.1;
};

class StaticBackEnd {
public:
    virtual ~StaticBackEnd() = default;
    virtual void save(const Figure& figure, const std::string& path, const SaveOptions& options) = 0;
    virtual void show(const Figure& figure) = 0;
};

// Writes PNG files; shows a figure as a PNG image at the figure's own dpi with a tight bounding box.
class PngBackEnd : public StaticBackEnd {
public:
    void save(const Figure& figure, const std::string& path, const SaveOptions& options) override;
    void show(const Figure& figure) override;
};

// Keeps what charts save and show.
class RecordingBackEnd : public StaticBackEnd {
public:
    enum class Action { saved, shown };
    struct Record {
        Action action;
        std::string path;      // saved: the file name the chart chose
        SaveOptions options;   // saved: resolution and bounding box
        Figure figure;         // the figure as the chart left it
        Drawing drawing;       // laid out as it would be drawn
    };

    void save(const Figure& figure, const std::string& path, const SaveOptions& options) override;
    void show(const Figure& figure) override;

    const std::vector<Record>& records() const { return records_; }
    // The records of one action, in call order.
    std::vector<const Record*> of(Action action) const;

private:
    std::vector<Record> records_;
};

// The back end in force.
StaticBackEnd& static_back_end();

// Installs a back end while it lives (the caller keeps it alive), then restores the previous one.
class ScopedStaticBackEnd {
public:
    explicit ScopedStaticBackEnd(StaticBackEnd& back_end);
    ~ScopedStaticBackEnd();
    ScopedStaticBackEnd(const ScopedStaticBackEnd&) = delete;
    ScopedStaticBackEnd& operator=(const ScopedStaticBackEnd&) = delete;

private:
    StaticBackEnd* previous_;
};

// Saves and shows through the back end in force.
void save_png(const Figure& figure, const std::string& path, const SaveOptions& options = {});
void show(const Figure& figure);

// The PNG bytes of a figure, whatever back end is in force.
std::vector<std::uint8_t> figure_png(const Figure& figure, const SaveOptions& options = {});

}  // namespace korva_free::chart
