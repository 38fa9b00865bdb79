#pragma once

// The compiled forms a copy of OpenCV's arithmetic may come in. Each copy
// runs the fastest form the processor takes, and exposes the forms so that
// tests hold each one to OpenCV, whichever the program would choose.
namespace replicas::detail {

enum class CompiledCode { baseline, avx2 };

// Whether the processor runs `code`, of a copy built with the forms given.
inline bool processorRuns(CompiledCode code, bool baseline_built, bool avx2_built)
{
    if (code == CompiledCode::avx2) {
#if defined(__x86_64__) || defined(__i386__)
        return avx2_built && __builtin_cpu_supports("avx2");
#else
        static_cast<void>(avx2_built);
        return false;
#endif
    }
    return baseline_built;
}

// The fastest form for which the copy's own check says yes.
inline CompiledCode fastestCode(bool (*available)(CompiledCode))
{
    return available(CompiledCode::avx2) ? CompiledCode::avx2 : CompiledCode::baseline;
}

} // namespace replicas::detail
