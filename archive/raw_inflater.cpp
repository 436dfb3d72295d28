// The two inflate engines behind one stepwise interface with zlib's result codes.
#include "archive/raw_inflater.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

#ifdef UPDATER_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

struct CRawInflater::Zlib {
    z_stream stream{};
    Zlib() {
        // A negative window size selects raw deflate with the largest window: no zlib or gzip
        // header or trailer is expected. A failed init is raised as std::bad_alloc, as the
        // constructor promises.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
    }
    ~Zlib() { inflateEnd(&stream); }
    Zlib(const Zlib&) = delete;
    Zlib& operator=(const Zlib&) = delete;
};

#ifdef UPDATER_HAVE_ISAL
struct CRawInflater::Isal {
    inflate_state state{};
    Isal() { Reset(); }
    void Reset() noexcept {
        isal_inflate_init(&state);
        state.crc_flag = ISAL_DEFLATE;  // raw deflate: the entry's CRC is checked by the container
    }
};
#else
struct CRawInflater::Isal {};
#endif

bool CRawInflater::Available(Engine engine) noexcept {
#ifdef UPDATER_HAVE_ISAL
    return engine == Engine::isal || engine == Engine::zlib;
#else
    return engine == Engine::zlib;
#endif
}

CRawInflater::Engine CRawInflater::Fastest() noexcept { return Available(Engine::isal) ? Engine::isal : Engine::zlib; }

// An engine this build lacks is swapped for zlib before any state is made, so exactly one of isal_
// and zlib_ is set. Reset and Run choose the engine by which pointer is non-null.
CRawInflater::CRawInflater(Engine engine) : engine_(Available(engine) ? engine : Engine::zlib) {
    if (engine_ == Engine::isal) {
        isal_ = std::make_unique<Isal>();
    } else {
        zlib_ = std::make_unique<Zlib>();
    }
}

CRawInflater::~CRawInflater() = default;

void CRawInflater::Reset() noexcept {
#ifdef UPDATER_HAVE_ISAL
    if (isal_) isal_->Reset();
#endif
    if (zlib_) inflateReset(&zlib_->stream);
}

CRawInflater::Step CRawInflater::Run(const unsigned char* in, std::size_t inSize, unsigned char* out,
                                     std::size_t outSize) noexcept {
    // Both libraries count in unsigned, so larger buffers are capped at UINT_MAX; consumed and
    // produced then tell the caller how far this step got.
    const auto inStep = static_cast<unsigned>(std::min<std::size_t>(inSize, UINT_MAX));
    const auto outStep = static_cast<unsigned>(std::min<std::size_t>(outSize, UINT_MAX));
    Step step;
#ifdef UPDATER_HAVE_ISAL
    if (isal_) {
        inflate_state& s = isal_->state;
        s.next_in = const_cast<unsigned char*>(in);
        s.avail_in = inStep;
        s.next_out = out;
        s.avail_out = outStep;
        const int rc = isal_inflate(&s);
        step.consumed = inStep - s.avail_in;
        step.produced = outStep - s.avail_out;
        if (rc < 0 || rc == ISAL_NEED_DICT) {
            step.result = Z_DATA_ERROR;  // every igzip failure is damaged data: raw deflate has no wrapper
        } else if (s.block_state == ISAL_BLOCK_FINISH) {
            step.result = Z_STREAM_END;
        } else {
            // igzip has no no-progress code, so one is made: when neither input nor output moved,
            // the result is Z_BUF_ERROR, as zlib would give for an empty or truncated stream.
            step.result = step.consumed > 0 || step.produced > 0 ? Z_OK : Z_BUF_ERROR;
        }
        return step;
    }
#endif
    z_stream& z = zlib_->stream;
    z.next_in = const_cast<unsigned char*>(in);
    z.avail_in = inStep;
    z.next_out = out;
    z.avail_out = outStep;
    // The code is already one of zlib's, so it is passed through unchanged.
    step.result = inflate(&z, Z_SYNC_FLUSH);
    step.consumed = inStep - z.avail_in;
    step.produced = outStep - z.avail_out;
    return step;
}
