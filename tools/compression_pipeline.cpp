// Worker threads deflating whole files ahead of an in-order writer, within a byte budget.
#include "tools/compression_pipeline.h"

#include <cerrno>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#include "archive/whole_deflater.h"
#include "archive/zip_crc.h"
#include "platform/exception.h"

namespace {

constexpr std::size_t kReadStep = 1 << 20;

// The whole file, read to its end (a file that grew since it was listed is taken as it is now).
std::vector<unsigned char> ReadWhole(const std::filesystem::path& path, std::uint64_t expected) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw platform::FileException(errno != 0 ? errno : EIO, path.string());
    std::vector<unsigned char> data(static_cast<std::size_t>(expected));
    std::size_t at = 0;
    for (;;) {
        in.read(reinterpret_cast<char*>(data.data() + at), static_cast<std::streamsize>(data.size() - at));
        at += static_cast<std::size_t>(in.gcount());
        if (!in || in.peek() == std::ifstream::traits_type::eof()) break;
        data.resize(data.size() + kReadStep);
    }
    if (in.bad()) throw platform::FileException(EIO, path.string());
    data.resize(at);
    return data;
}

// A large file that a quick deflate cannot shrink at any of several places spread across it
// (already compressed sounds, images, videos, archives) is stored without deflating it whole at
// the entry's level, which would cost a tenth of the publication's time and gain nothing. Data that
// shrinks anywhere it is sampled is deflated as before.
constexpr std::size_t kProbedFrom = 512 << 10;
constexpr std::size_t kProbeSlice = 32 << 10;
constexpr std::size_t kProbeSlices = 8;
constexpr int kProbeLevel = 1;

bool Incompressible(CWholeDeflater& quick, const std::vector<unsigned char>& data,
                    std::vector<unsigned char>& scratch) {
    if (data.size() < kProbedFrom) return false;
    const std::size_t stride = (data.size() - kProbeSlice) / (kProbeSlices - 1);
    for (std::size_t i = 0; i < kProbeSlices; ++i) {
        if (quick.Compress(data.data() + i * stride, kProbeSlice, scratch)) return false;
    }
    return true;
}

// What an entry in flight holds: its data and, at most, as much again of compressed bytes.
std::uint64_t Charge(std::uint64_t size) { return 2 * size; }

}  // namespace

CompressionPipeline::CompressionPipeline(std::vector<std::filesystem::path> sources, int level, unsigned workers,
                                         std::uint64_t budget)
    : sources_(std::move(sources)), budget_(budget), slots_(sources_.size()), charged_(sources_.size()),
      sizes_(sources_.size()) {
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        std::error_code unknown;
        if (sources_[i].empty()) continue;
        const std::uintmax_t size = std::filesystem::file_size(sources_[i], unknown);
        sizes_[i] = unknown ? 0 : size;  // a file that cannot be read fails when its turn comes
    }
    next_ = NextSource(0);
    for (unsigned i = 0; i < (workers == 0 ? 1 : workers); ++i) threads_.emplace_back([this, level] { Work(level); });
}

CompressionPipeline::~CompressionPipeline() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

std::size_t CompressionPipeline::NextSource(std::size_t from) const {
    while (from < sources_.size() && sources_[from].empty()) ++from;
    return from;
}

void CompressionPipeline::Work(int level) {
    std::optional<CWholeDeflater> deflater;
    std::optional<CWholeDeflater> quick;
    std::vector<unsigned char> scratch;
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(mutex_);
            // The entry the writer waits for always starts; the others while the budget allows.
            changed_.wait(lock, [this] {
                return stopping_ || next_ >= sources_.size() || next_ == taking_ ||
                       held_ + Charge(sizes_[next_]) <= budget_;
            });
            if (stopping_ || next_ >= sources_.size()) return;
            index = next_;
            next_ = NextSource(next_ + 1);
            charged_[index] = Charge(sizes_[index]);
            held_ += charged_[index];
            if (held_ > peak_) peak_ = held_;
        }
        Result result;
        try {
            if (!deflater) deflater.emplace(level);
            if (!quick) quick.emplace(kProbeLevel);
            std::vector<unsigned char> data = ReadWhole(sources_[index], sizes_[index]);
            result.size = data.size();
            result.crc32 = zip_crc::Update(0, data.data(), data.size());
            result.deflated = !Incompressible(*quick, data, scratch) &&
                              deflater->Compress(data.data(), data.size(), result.bytes);
            if (!result.deflated) result.bytes = std::move(data);  // stored: it did not shrink
        } catch (...) {
            result.bytes.clear();
            result.failure = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            held_ -= charged_[index];
            charged_[index] = result.bytes.capacity();
            held_ += charged_[index];
            if (held_ > peak_) peak_ = held_;
            slots_[index].result = std::move(result);
            slots_[index].ready = true;
        }
        changed_.notify_all();
    }
}

CompressionPipeline::Result CompressionPipeline::Take(std::size_t index) {
    std::unique_lock lock(mutex_);
    taking_ = index;
    changed_.notify_all();
    changed_.wait(lock, [this, index] { return slots_[index].ready; });
    Result result = std::move(slots_[index].result);
    slots_[index].ready = false;
    held_ -= charged_[index];
    charged_[index] = 0;
    taking_ = index + 1;
    lock.unlock();
    changed_.notify_all();
    if (result.failure) std::rethrow_exception(result.failure);
    return result;
}

std::uint64_t CompressionPipeline::PeakHeld() const {
    const std::lock_guard lock(mutex_);
    return peak_;
}
