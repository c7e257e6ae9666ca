// The audio set's synthesiser (see audio_synth.h).
#include "audio_synth.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace datagen::audio {

namespace {

// Synthesises sound effects and music into float buffers at kSampleRate and encodes them as Ogg
// Vorbis. A seeded random source, band-limited oscillators, biquad filters, envelopes and pitch
// glides are the building blocks. Each voice function finds its frames with spanOf and adds its
// output into the target buffer. Stereo instruments render a mono voice into a scratch buffer
// through addPanned, which mixes it in with constant-power pan gains. After mixing, reverb, loop
// wrapping, normalisation and edge fades shape the whole buffer, and encodeOggVorbis turns it into
// a string of Ogg pages.
constexpr double kTwoPi = 6.283185307179586;
constexpr float kRate = static_cast<float>(kSampleRate);
constexpr int kFilterUpdateFrames = 16; // a gliding filter is re-tuned this often
constexpr float kEdgeRelease = 0.006f;  // seconds of fade at the end of every note

// Correction of the step in a band-limited saw or square at phase t (cycles).
double polyBlep(double t, double dt)
{
    // In the sample step just after the wrap, t is rescaled to 0..1 and the residual runs from -1
    // up to 0, rounding off the jump.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    // In the sample step just before the wrap, t is rescaled to -1..0 and the residual rises from
    // 0 to 1, so the two halves meet at the discontinuity.
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// The range of frames a sound at `at` seconds for `duration` covers in a buffer.
struct Span {
    // May lie past the buffer end when count is 0.
    size_t first = 0;
    size_t count = 0;
};

Span spanOf(size_t bufferFrames, float at, float duration)
{
    // A negative start is clamped to frame 0 without shortening the duration.
    const size_t first = framesFor(std::max(0.0f, at));
    // Callers loop over count, so an empty span makes the voice a no-op.
    if (first >= bufferFrames)
        return {first, 0};
    // Clipped so first + count never exceeds the buffer length.
    return {first, std::min(framesFor(duration), bufferFrames - first)};
}

float edge(float t, float duration)
{
    // A linear ramp from 1 to 0 over the last kEdgeRelease seconds, and 0 past the end; e.g.
    // duration 0.5 at t 0.497 gives 0.003 / 0.006 = 0.5.
    return std::clamp((duration - t) / kEdgeRelease, 0.0f, 1.0f);
}

void panGains(float pan, float& left, float& right)
{
    // Maps pan -1..1 to an angle of 0..pi/2, so cos and sin give constant power. The sqrt 2 factor
    // makes the centre (pi/4) unity on both sides, and hard left gives left sqrt 2 and right 0.
    const float angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * 0.25f * 3.14159265f;
    left = std::cos(angle) * 1.41421356f;
    right = std::sin(angle) * 1.41421356f;
}

// Renders a mono voice into a scratch buffer and pans it into the stereo buffer.
template <typename Render>
void addPanned(Stereo& out, float at, float duration, float gain, float pan, Render&& render)
{
    // The scratch voice is sized to the clipped span, so the renderer only computes frames that
    // land in the buffer.
    const Span span = spanOf(out.frames(), at, duration);
    if (span.count == 0)
        return;
    // Zeroed because some renderers add into the voice rather than assign.
    Mono voice(span.count, 0.0f);
    render(voice);
    float left = 1.0f, right = 1.0f;
    panGains(pan, left, right);
    for (size_t i = 0; i < span.count; ++i) {
        out.left[span.first + i] += voice[i] * gain * left;
        out.right[span.first + i] += voice[i] * gain * right;
    }
}

// A feedback comb with a one-pole low pass in its loop. The output is the sample written one
// buffer length ago, and the damped copy in m_store is what gets fed back.
class Comb {
public:
    explicit Comb(size_t length) : m_buffer(length, 0.0f) {}
    float process(float x, float feedback, float damping)
    {
        const float y = m_buffer[m_index];
        // Damping 0 feeds back the raw delayed sample; higher values darken each pass.
        m_store = y * (1.0f - damping) + m_store * damping;
        m_buffer[m_index] = x + m_store * feedback;
        m_index = (m_index + 1) % m_buffer.size();
        return y;
    }

private:
    std::vector<float> m_buffer;
    size_t m_index = 0;
    float m_store = 0.0f;
};

// A Schroeder allpass with fixed feedback 0.5 that smears the comb output in time without
// colouring its overall spectrum.
class Allpass {
public:
    explicit Allpass(size_t length) : m_buffer(length, 0.0f) {}
    float process(float x)
    {
        const float delayed = m_buffer[m_index];
        const float y = -x + delayed;
        m_buffer[m_index] = x + delayed * 0.5f;
        m_index = (m_index + 1) % m_buffer.size();
        return y;
    }

private:
    std::vector<float> m_buffer;
    size_t m_index = 0;
};

// One channel of the room: four combs in parallel, two allpasses in a row.
void reverbChannel(Mono& buffer, float wet, float size, size_t spread)
{
    // Delay lengths in frames. The stereo caller adds a spread to the right channel so the two
    // sides decorrelate.
    constexpr std::array<size_t, 4> kCombs = {810, 862, 927, 984};
    constexpr std::array<size_t, 2> kAllpasses = {403, 320};
    std::vector<Comb> combs;
    for (size_t length : kCombs)
        combs.emplace_back(length + spread);
    std::vector<Allpass> allpasses;
    for (size_t length : kAllpasses)
        allpasses.emplace_back(length + spread / 2);
    // Size 0..1 maps to comb feedback 0.70..0.88, giving a longer tail for a larger room.
    const float feedback = 0.70f + 0.18f * std::clamp(size, 0.0f, 1.0f);
    constexpr float kDamping = 0.3f;
    for (float& sample : buffer) {
        // Scaled by a quarter to offset summing four combs.
        const float input = sample * 0.25f;
        float sum = 0.0f;
        for (Comb& comb : combs)
            sum += comb.process(input, feedback, kDamping);
        for (Allpass& allpass : allpasses)
            sum = allpass.process(sum);
        // The dry signal stays and the wet tail is added in place; any tail past the buffer end is
        // dropped.
        sample += wet * sum;
    }
}

void checkEncoder(int result, const char* step)
{
    // libvorbis reports success as 0.
    if (result != 0)
        throw std::runtime_error(std::string("vorbis encoder failed at ") + step);
}

// Channels given as separate buffers of equal length.
std::string encode(const std::vector<const Mono*>& channels, float quality, int serial)
{
    // Needs at least one channel, and every channel at least as long as the first.
    const int channelCount = static_cast<int>(channels.size());
    const size_t frames = channels.front()->size();
    vorbis_info info;
    vorbis_info_init(&info);
    // Variable-bitrate mode; quality is passed through as the encoder's VBR quality.
    checkEncoder(vorbis_encode_init_vbr(&info, channelCount, kSampleRate, quality), "init");
    vorbis_comment comment;
    // No tags are added, so the comment header carries only the vendor string.
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    checkEncoder(vorbis_analysis_init(&dsp, &info), "analysis");
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // serial tags the logical stream inside the Ogg container.
    ogg_stream_init(&stream, serial);

    std::string bytes;
    auto writePage = [&](const ogg_page& page) {
        bytes.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
        bytes.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    };
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    // The three header packets are flushed onto their own pages so audio data starts on a fresh
    // page, as Ogg Vorbis requires.
    while (ogg_stream_flush(&stream, &page) != 0)
        writePage(page);

    constexpr size_t kChunk = 1024; // frames handed to the encoder at once
    size_t position = 0;
    bool ended = false;
    while (!ended) {
        // position never passes frames, so the subtraction cannot wrap.
        const size_t count = std::min(kChunk, frames - position);
        // Once every frame has been submitted, writing 0 frames marks end of stream. The loop
        // keeps draining until the page carrying the end-of-stream flag is written. Empty input
        // takes this branch on the first pass.
        if (count == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            // The encoder owns this per-channel input buffer; it is valid only until the matching
            // vorbis_analysis_wrote call.
            float** input = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (int c = 0; c < channelCount; ++c)
                std::copy_n(channels[static_cast<size_t>(c)]->data() + position, count, input[c]);
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            position += count;
        }
        // Drains every ready block, then every packet from each block, then every full page from
        // each packet.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    writePage(page);
                    if (ogg_page_eos(&page) != 0)
                        ended = true;
                }
            }
        }
    }
    // Teardown runs in the reverse order of setup.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return bytes;
}

} // namespace

// [SECTION] Random source and basics

uint32_t Rng::next()
{
    // The state advances by a fixed constant each call and is then mixed in the SplitMix64 way;
    // only the top 32 bits are returned.
    uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

float Rng::unit()
{
    // Uses the top 24 bits, which a float holds exactly, giving values in [0, 1) in steps of
    // 2^-24.
    return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f);
}

float Rng::signedUnit()
{
    // Range [-1, 1).
    return unit() * 2.0f - 1.0f;
}

float Rng::range(float low, float high)
{
    // Range [low, high) when low < high.
    return low + (high - low) * unit();
}

int Rng::pick(int count)
{
    // Uses modulo, and a non-positive count returns 0 without drawing a number.
    return count > 0 ? static_cast<int>(next() % static_cast<uint32_t>(count)) : 0;
}

float noteHz(float midi)
{
    // MIDI note 69 is 440 Hz, and twelve notes make an octave; e.g. 81 gives 880 Hz.
    return 440.0f * std::pow(2.0f, (midi - 69.0f) / 12.0f);
}

float Oscillator::next(float hz)
{
    // The per-sample phase step. The clamp keeps it under half a cycle, so one subtraction wraps
    // the phase and polyBlep's two windows never overlap. Negative hz freezes the phase.
    const double dt = std::clamp(static_cast<double>(hz) / kSampleRate, 0.0, 0.49);
    // The sample is taken from the phase before advancing, so the first output uses the starting
    // phase.
    const double t = m_phase;
    m_phase += dt;
    if (m_phase >= 1.0)
        m_phase -= 1.0;
    switch (m_wave) {
    case Wave::kSine: return static_cast<float>(std::sin(kTwoPi * t));
    // 1 at t 0, falling to -1 at t 0.5 and back.
    case Wave::kTriangle: return static_cast<float>(4.0 * std::fabs(t - 0.5) - 1.0);
    case Wave::kSaw: return static_cast<float>(2.0 * t - 1.0 - polyBlep(t, dt));
    case Wave::kSquare: {
        // A square has two jumps, at t 0 and 0.5; the second correction is evaluated half a cycle
        // ahead so it lands on the falling edge.
        double value = t < 0.5 ? 1.0 : -1.0;
        value += polyBlep(t, dt);
        value -= polyBlep(std::fmod(t + 0.5, 1.0), dt);
        return static_cast<float>(value);
    }
    }
    return 0.0f;
}

void Biquad::set(Kind kind, float hz, float q)
{
    // Cutoff is held between 10 Hz and 0.45 of the sample rate, and q is floored at 0.05 so alpha
    // stays finite.
    hz = std::clamp(hz, 10.0f, 0.45f * kRate);
    const float w0 = static_cast<float>(kTwoPi) * hz / kRate;
    const float cosW = std::cos(w0);
    const float alpha = std::sin(w0) / (2.0f * std::max(q, 0.05f));
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    switch (kind) {
    case Kind::kLowPass: b0 = (1.0f - cosW) * 0.5f; b1 = 1.0f - cosW; b2 = b0; break;
    case Kind::kHighPass: b0 = (1.0f + cosW) * 0.5f; b1 = -(1.0f + cosW); b2 = b0; break;
    // Band pass with unity gain at its centre.
    case Kind::kBandPass: b0 = alpha; b1 = 0.0f; b2 = -alpha; break;
    }
    // Every coefficient is divided by a0 so the recursion below can assume a0 is 1. set leaves the
    // filter history untouched, so re-tuning mid-note continues without a click.
    const float a0 = 1.0f + alpha;
    m_b0 = b0 / a0;
    m_b1 = b1 / a0;
    m_b2 = b2 / a0;
    m_a1 = -2.0f * cosW / a0;
    m_a2 = (1.0f - alpha) / a0;
}

float Biquad::process(float x)
{
    // Direct form I: two past inputs and two past outputs are kept and shifted after each sample.
    const float y = m_b0 * x + m_b1 * m_x1 + m_b2 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
    m_x2 = m_x1;
    m_x1 = x;
    m_y2 = m_y1;
    m_y1 = y;
    return y;
}

float decayEnvelope(float t, float attack, float decay)
{
    // Linear rise over attack, then exponential fall; at t = attack + decay the level is e^-1,
    // about 0.37. With attack 0 this branch never runs, so there is no division by zero.
    if (t < attack)
        return t / attack;
    return std::exp(-(t - attack) / std::max(decay, 1.0e-4f));
}

float swellEnvelope(float t, float attack, float length, float release)
{
    // Attack 0 or less starts at full level.
    const float rise = attack > 0.0f ? std::min(1.0f, t / attack) : 1.0f;
    if (t <= length)
        return rise;
    // Linear release after length; e.g. length 1 and release 0.5 give 0.5 at t 1.25 and 0 from t
    // 1.5.
    return rise * std::max(0.0f, 1.0f - (t - length) / std::max(release, 1.0e-4f));
}

float glide(float from, float to, float t, float duration)
{
    // Equal frequencies or no duration hold the start value.
    if (duration <= 0.0f || from == to)
        return from;
    const float share = std::clamp(t / duration, 0.0f, 1.0f);
    // Exponential glide, even in pitch; e.g. 100 to 400 Hz over 1 s gives 200 Hz at 0.5 s. Past
    // the duration the share clamps, so the value stays at to.
    return from * std::pow(to / from, share);
}

// [SECTION] Sound-effect voices

void addTone(Mono& out, float at, float duration, float gain, const ToneShape& shape)
{
    const Span span = spanOf(out.size(), at, duration);
    Oscillator oscillator(shape.wave);
    Biquad filter;
    // Without a cutoff the filter is skipped. Q 0.707 gives a flat pass band.
    if (shape.lowPassHz > 0.0f)
        filter.set(Biquad::Kind::kLowPass, shape.lowPassHz, 0.707f);
    for (size_t i = 0; i < span.count; ++i) {
        const float t = static_cast<float>(i) / kRate;
        float hz = glide(shape.fromHz, shape.toHz, t, duration);
        // vibratoDepth is in semitones.
        if (shape.vibratoDepth > 0.0f)
            hz *= std::pow(2.0f, shape.vibratoDepth * std::sin(static_cast<float>(kTwoPi) * shape.vibratoHz * t) / 12.0f);
        float sample = oscillator.next(hz);
        if (shape.lowPassHz > 0.0f)
            sample = filter.process(sample);
        // t counts from the voice's first audible frame, so a start clipped to 0 still plays from
        // its beginning.
        out[span.first + i] += gain * sample * decayEnvelope(t, shape.attack, shape.decay) * edge(t, duration);
    }
}

void addNoise(Mono& out, float at, float duration, float gain, const NoiseShape& shape, Rng& rng)
{
    const Span span = spanOf(out.size(), at, duration);
    Biquad filter;
    float flutter = 1.0f, flutterTarget = 1.0f;
    constexpr size_t kGrainFrames = 192; // frames between new flutter levels
    for (size_t i = 0; i < span.count; ++i) {
        const float t = static_cast<float>(i) / kRate;
        // Re-tuned every kFilterUpdateFrames frames to follow the glide cheaply. Frame 0 is
        // included, so the filter is set before its first sample.
        if (i % kFilterUpdateFrames == 0)
            filter.set(shape.filter, glide(shape.fromHz, shape.toHz, t, duration), shape.q);
        // Each grain picks a random level below 1, and flutter moves 5% toward it per frame to
        // roughen the noise without clicks.
        if (shape.grain > 0.0f && i % kGrainFrames == 0)
            flutterTarget = 1.0f - shape.grain * rng.unit();
        flutter += (flutterTarget - flutter) * 0.05f;
        const float sample = filter.process(rng.signedUnit());
        out[span.first + i] += gain * sample * flutter * decayEnvelope(t, shape.attack, shape.decay) * edge(t, duration);
    }
}

void addBell(Mono& out, float at, float hz, float duration, float gain, float ratio, float index)
{
    const Span span = spanOf(out.size(), at, duration);
    for (size_t i = 0; i < span.count; ++i) {
        const float t = static_cast<float>(i) / kRate;
        // FM tone. The modulation index decays with a time constant of a quarter of the duration,
        // so the bell starts bright and turns pure.
        const double modulator = std::sin(kTwoPi * hz * ratio * t) * index * std::exp(-t / (0.25f * duration));
        const double carrier = std::sin(kTwoPi * hz * t + modulator);
        out[span.first + i] +=
            gain * static_cast<float>(carrier) * decayEnvelope(t, 0.002f, 0.3f * duration) * edge(t, duration);
    }
}

namespace {

// A plucked string into a mono voice buffer from its first frame.
void renderPluck(Mono& voice, float hz, float damping, Rng& rng)
{
    // A Karplus-Strong string: the period in frames is the loop delay, with pitch floored at 20
    // Hz.
    const float period = kRate / std::max(hz, 20.0f);
    // Three spare slots keep the fractional read one period back inside the line; e.g. period
    // 100.5 gives length 103.
    const size_t length = static_cast<size_t>(period) + 3;
    std::vector<float> line(length, 0.0f);
    // The string starts as a burst of noise, softened for a darker string.
    float soft = 0.0f;
    for (float& sample : line) {
        // The smoothing factor runs from 1 at damping 0 (raw noise) to 0.4 at damping 1.
        soft += (rng.signedUnit() - soft) * (1.0f - 0.6f * damping);
        sample = soft;
    }
    // Damping moves the averaging weight from 0.9 to 0.5 and the per-pass loss from 0.9995 to
    // 0.9965, so darker strings also die faster.
    const float weight = 0.5f + 0.4f * (1.0f - damping);
    const float loss = 0.9965f + 0.003f * (1.0f - damping);
    size_t write = 0;
    float previous = 0.0f;
    for (size_t i = 0; i < voice.size(); ++i) {
        // Read the sample one period back, between two stored ones.
        const float back = static_cast<float>(write) + static_cast<float>(length) - period;
        // e.g. write 0, length 103, period 100.5: back is 2.5, reading between slots 2 and 3,
        // which sit 100.5 frames behind slot 0 around the ring.
        const size_t base = static_cast<size_t>(back);
        const float frac = back - static_cast<float>(base);
        const float a = line[base % length];
        const float b = line[(base + 1) % length];
        const float y = a + (b - a) * frac;
        // Averaging with the previous output low-passes the loop, so high partials fade first.
        line[write] = loss * (weight * y + (1.0f - weight) * previous);
        previous = y;
        write = (write + 1) % length;
        const float t = static_cast<float>(i) / kRate;
        // The fade uses the voice length, which is the clipped span, so a cut-off note still ends
        // at zero.
        voice[i] = y * edge(t, static_cast<float>(voice.size()) / kRate);
    }
}

} // namespace

void addPluck(Mono& out, float at, float hz, float duration, float gain, float damping, Rng& rng)
{
    const Span span = spanOf(out.size(), at, duration);
    // No noise is drawn for an empty span, so later random draws shift when a note falls outside
    // the buffer.
    if (span.count == 0)
        return;
    Mono voice(span.count, 0.0f);
    renderPluck(voice, hz, damping, rng);
    for (size_t i = 0; i < span.count; ++i)
        out[span.first + i] += gain * voice[i];
}

// [SECTION] Music instruments

void addPluck(Stereo& out, float at, float hz, float duration, float gain, float pan, float damping, Rng& rng)
{
    addPanned(out, at, duration, gain, pan, [&](Mono& voice) { renderPluck(voice, hz, damping, rng); });
}

void addPad(Stereo& out, float at, const std::vector<float>& hz, float duration, float gain, float brightness, Rng& rng)
{
    constexpr float kAttack = 0.9f;  // seconds
    constexpr float kRelease = 1.2f; // seconds past the duration
    // The voice runs past the note for the release so the tail is not cut.
    const float total = duration + kRelease;
    const std::array<float, 3> detune = {-0.07f, 0.0f, 0.07f}; // semitones
    for (size_t n = 0; n < hz.size(); ++n) {
        // Notes spread evenly from -0.6 to 0.6; e.g. three notes pan -0.6, 0, 0.6, and a single
        // note sits in the centre.
        const float pan = hz.size() > 1 ? -0.6f + 1.2f * static_cast<float>(n) / static_cast<float>(hz.size() - 1) : 0.0f;
        // Drawn before addPanned, so these two numbers are consumed even when the voice is empty.
        const double phase = rng.unit();
        const float lfoPhase = rng.unit();
        // Gain is shared across the notes of the chord.
        addPanned(out, at, total, gain / static_cast<float>(hz.size()), pan, [&](Mono& voice) {
            // Three saws start a third of a cycle apart and are detuned by -0.07, 0 and +0.07
            // semitones for a chorus.
            std::array<Oscillator, 3> saws = {Oscillator(Wave::kSaw, phase), Oscillator(Wave::kSaw, phase + 0.33),
                Oscillator(Wave::kSaw, phase + 0.67)};
            Biquad filter;
            for (size_t i = 0; i < voice.size(); ++i) {
                const float t = static_cast<float>(i) / kRate;
                if (i % kFilterUpdateFrames == 0) {
                    const float lfo = 0.5f + 0.5f * std::sin(static_cast<float>(kTwoPi) * (0.15f * t + lfoPhase));
                    // A 0.15 Hz LFO sweeps the cutoff; e.g. brightness 1 moves it between 4.5 and
                    // 6.5 times the note frequency.
                    filter.set(Biquad::Kind::kLowPass, hz[n] * (1.5f + 5.0f * brightness * (0.6f + 0.4f * lfo)), 0.8f);
                }
                float sum = 0.0f;
                for (size_t s = 0; s < saws.size(); ++s)
                    sum += saws[s].next(hz[n] * std::pow(2.0f, detune[s] / 12.0f));
                // Dividing by three offsets summing three saws.
                voice[i] = filter.process(sum / 3.0f) * swellEnvelope(t, kAttack, duration, kRelease);
            }
        });
    }
}

void addBell(Stereo& out, float at, float hz, float duration, float gain, float pan, float ratio, float index)
{
    // Reuses the mono bell at offset 0 and unit gain into the scratch voice; addPanned applies
    // gain and pan.
    addPanned(out, at, duration, gain, pan, [&](Mono& voice) { addBell(voice, 0.0f, hz, duration, 1.0f, ratio, index); });
}

void addLead(Stereo& out, float at, float hz, float duration, float gain, float pan, Rng& rng)
{
    constexpr float kRelease = 0.18f;
    const float total = duration + kRelease;
    addPanned(out, at, total, gain, pan, [&](Mono& voice) {
        Oscillator tone(Wave::kSine), overtone(Wave::kSine);
        Biquad breath;
        breath.set(Biquad::Kind::kBandPass, hz * 2.0f, 2.0f);
        for (size_t i = 0; i < voice.size(); ++i) {
            const float t = static_cast<float>(i) / kRate;
            // Vibrato of 0.12 semitones at 5 Hz starts only after 0.2 s so the attack stays
            // steady.
            const float vibrato = t > 0.2f ? 0.12f * std::sin(static_cast<float>(kTwoPi) * 5.0f * t) : 0.0f;
            const float f = hz * std::pow(2.0f, vibrato / 12.0f);
            // Band-passed noise around the second harmonic adds breath; one random number is drawn
            // per frame.
            const float sample = tone.next(f) + 0.18f * overtone.next(2.0f * f) + 0.25f * breath.process(rng.signedUnit());
            voice[i] = sample * swellEnvelope(t, 0.06f, duration, kRelease) * edge(t, total);
        }
    });
}

void addBass(Stereo& out, float at, float hz, float duration, float gain)
{
    constexpr float kRelease = 0.12f;
    const float total = duration + kRelease;
    addPanned(out, at, total, gain, 0.0f, [&](Mono& voice) {
        Oscillator sine(Wave::kSine), triangle(Wave::kTriangle);
        Biquad filter;
        // A fixed 420 Hz low pass removes the triangle's upper harmonics.
        filter.set(Biquad::Kind::kLowPass, 420.0f, 0.7f);
        for (size_t i = 0; i < voice.size(); ++i) {
            const float t = static_cast<float>(i) / kRate;
            const float sample = sine.next(hz) + 0.35f * triangle.next(hz);
            voice[i] = filter.process(sample) * swellEnvelope(t, 0.012f, duration, kRelease) * edge(t, total);
        }
    });
}

void addMallet(Stereo& out, float at, float hz, float duration, float gain, float pan)
{
    addPanned(out, at, duration, gain, pan, [&](Mono& voice) {
        Oscillator fundamental(Wave::kSine), fourth(Wave::kSine), tenth(Wave::kSine);
        for (size_t i = 0; i < voice.size(); ++i) {
            const float t = static_cast<float>(i) / kRate;
            // Partials at 1, 4 and 10 times the pitch, each decaying faster than the last; the top
            // one is capped at 14 kHz.
            const float sample = fundamental.next(hz) * decayEnvelope(t, 0.002f, 0.35f)
                + 0.3f * fourth.next(4.0f * hz) * decayEnvelope(t, 0.001f, 0.08f)
                + 0.08f * tenth.next(std::min(10.0f * hz, 14000.0f)) * decayEnvelope(t, 0.0005f, 0.015f);
            voice[i] = sample * edge(t, duration);
        }
    });
}

void addKick(Stereo& out, float at, float gain)
{
    addPanned(out, at, 0.4f, gain, 0.0f, [&](Mono& voice) {
        Oscillator sine(Wave::kSine);
        for (size_t i = 0; i < voice.size(); ++i) {
            const float t = static_cast<float>(i) / kRate;
            // The pitch falls from 130 to 45 Hz in 0.12 s and then holds at 45 Hz.
            voice[i] = sine.next(glide(130.0f, 45.0f, t, 0.12f)) * decayEnvelope(t, 0.001f, 0.22f) * edge(t, 0.4f);
        }
    });
}

void addSnare(Stereo& out, float at, float gain, Rng& rng)
{
    addPanned(out, at, 0.3f, gain, 0.05f, [&](Mono& voice) {
        // Band-passed noise for the snares and a short falling triangle for the drum body share
        // one voice.
        addNoise(voice, 0.0f, 0.3f, 0.8f, {Biquad::Kind::kBandPass, 1900.0f, 1500.0f, 0.7f, 0.001f, 0.09f, 0.0f}, rng);
        addTone(voice, 0.0f, 0.2f, 0.5f, {Wave::kTriangle, 200.0f, 170.0f, 0.001f, 0.06f});
    });
}

void addHat(Stereo& out, float at, float gain, float pan, bool open, Rng& rng)
{
    // Open hats ring longer and decay more slowly than closed ones.
    const float length = open ? 0.35f : 0.08f;
    addPanned(out, at, length, gain, pan, [&](Mono& voice) {
        addNoise(voice, 0.0f, length, 1.0f,
            {Biquad::Kind::kHighPass, 7500.0f, 7500.0f, 0.8f, 0.0005f, open ? 0.12f : 0.025f, 0.0f}, rng);
    });
}

void addShaker(Stereo& out, float at, float gain, float pan, Rng& rng)
{
    addPanned(out, at, 0.15f, gain, pan, [&](Mono& voice) {
        addNoise(voice, 0.0f, 0.15f, 1.0f, {Biquad::Kind::kBandPass, 5200.0f, 4800.0f, 1.4f, 0.02f, 0.04f, 0.3f}, rng);
    });
}

void addTom(Stereo& out, float at, float hz, float gain, float pan)
{
    addPanned(out, at, 0.5f, gain, pan, [&](Mono& voice) {
        // The pitch falls from 1.6 times hz to hz.
        addTone(voice, 0.0f, 0.5f, 1.0f, {Wave::kSine, hz * 1.6f, hz, 0.001f, 0.18f});
    });
}

// [SECTION] Space, loops, levels

void addReverb(Mono& buffer, float wet, float size)
{
    reverbChannel(buffer, wet, size, 0);
}

void addReverb(Stereo& buffer, float wet, float size)
{
    reverbChannel(buffer.left, wet, size, 0);
    // The right channel uses longer delays so the two sides decorrelate.
    reverbChannel(buffer.right, wet, size, 23);
}

void wrapLoop(Stereo& buffer, size_t loopFrames)
{
    // Everything past the loop end is folded back onto the start, so notes ringing over the seam
    // continue when the loop repeats. The modulo also folds tails longer than one loop.
    for (size_t i = loopFrames; i < buffer.frames(); ++i) {
        buffer.left[i % loopFrames] += buffer.left[i];
        buffer.right[i % loopFrames] += buffer.right[i];
    }
    // A buffer shorter than the loop is padded with zeros.
    buffer.left.resize(loopFrames);
    buffer.right.resize(loopFrames);
}

void normalize(Mono& buffer, float peak)
{
    float largest = 0.0f;
    for (float sample : buffer)
        largest = std::max(largest, std::fabs(sample));
    // A silent buffer is left unchanged, avoiding division by zero.
    if (largest <= 0.0f)
        return;
    const float scale = peak / largest;
    for (float& sample : buffer)
        sample *= scale;
}

void normalize(Stereo& buffer, float peak)
{
    float largest = 0.0f;
    for (size_t i = 0; i < buffer.frames(); ++i)
        largest = std::max({largest, std::fabs(buffer.left[i]), std::fabs(buffer.right[i])});
    if (largest <= 0.0f)
        return;
    // One scale for both channels keeps the stereo balance.
    const float scale = peak / largest;
    for (size_t i = 0; i < buffer.frames(); ++i) {
        buffer.left[i] *= scale;
        buffer.right[i] *= scale;
    }
}

void fadeEdges(Mono& buffer, float seconds)
{
    // Capped at half the buffer so the two ramps never overlap.
    const size_t frames = std::min(framesFor(seconds), buffer.size() / 2);
    for (size_t i = 0; i < frames; ++i) {
        // Ramps from 0 toward 1; e.g. 4 frames give gains 0, 0.25, 0.5 and 0.75 at each end.
        const float gain = static_cast<float>(i) / static_cast<float>(frames);
        buffer[i] *= gain;
        buffer[buffer.size() - 1 - i] *= gain;
    }
}

// [SECTION] Encoding

std::string encodeOggVorbis(const Mono& buffer, float quality, int serial)
{
    return encode({&buffer}, quality, serial);
}

std::string encodeOggVorbis(const Stereo& buffer, float quality, int serial)
{
    // Channel order is left, then right.
    return encode({&buffer.left, &buffer.right}, quality, serial);
}

} // namespace datagen::audio
