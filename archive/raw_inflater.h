// Raw deflate decompression of entry data, through ISA-L's igzip where the build has it and
// through zlib otherwise (or when asked, so both stay tested).
#pragma once

#include <cstddef>
#include <memory>

class CRawInflater {
public:
    enum class Engine { zlib, isal };

    // Whether this build can inflate with the engine.
    static bool Available(Engine engine) noexcept;
    // The fastest engine this build has.
    static Engine Fastest() noexcept;

    // Throws std::bad_alloc when the engine's state cannot be allocated; an engine the build lacks
    // falls back to zlib.
    explicit CRawInflater(Engine engine);
    ~CRawInflater();
    CRawInflater(const CRawInflater&) = delete;
    CRawInflater& operator=(const CRawInflater&) = delete;

    Engine GetEngine() const noexcept { return engine_; }

    // Starts a new stream.
    void Reset() noexcept;

    struct Step {
        std::size_t consumed = 0;
        std::size_t produced = 0;
        // zlib's result codes whatever the engine: Z_OK (progress), Z_STREAM_END (the stream's
        // last block is done and all its output delivered), Z_BUF_ERROR (no progress possible
        // with this input and output) or a negative error (Z_DATA_ERROR for damaged data).
        int result = 0;
    };
    // Inflates from in into out, as far as either allows.
    Step Run(const unsigned char* in, std::size_t inSize, unsigned char* out, std::size_t outSize) noexcept;

private:
    struct Zlib;
    struct Isal;
    Engine engine_;
    std::unique_ptr<Zlib> zlib_;
    std::unique_ptr<Isal> isal_;
};
