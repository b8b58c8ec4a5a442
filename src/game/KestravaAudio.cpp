// The controller's audio: opening the mixer, loading the music and the sound effects, and the
// operations that play an effect, pause or resume the music and set the volumes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "app/AssetPaths.h"
#include "game/Kestrava.h"
#include "media/RegularFile.h"

namespace {
constexpr const char* MIXER_NAME = "SDL_mixer";
constexpr int MIXER_FREQUENCY = 44100;
constexpr int MIXER_CHANNELS = 2;
// Samples per mixing pass: 46 ms at 44.1 kHz. The mixer's thread wakes once a pass whether or
// not anything plays, and those wake-ups are most of what an idle game spends (about 0.6 % of a
// core with 1024 samples, 0.35 % with 2048). An effect then starts within about two passes,
// 46 to 93 ms after what it sounds for: a sound lagging its picture is not noticed below
// about 100 ms.
constexpr int MIXER_BUFFER = 2048;

int mixer_volume(double volume) {
    return static_cast<int>(volume * MIX_MAX_VOLUME);
}

std::string two_decimals(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

double limit_volume(double vol) {
    return std::max(0.0, std::min(1.0, vol));
}
}  // namespace

void Kestrava::init_audio() {
    mixer_open = Mix_OpenAudio(MIXER_FREQUENCY, AUDIO_S16SYS, MIXER_CHANNELS, MIXER_BUFFER) == 0;
    if (!mixer_open) add_log_message(std::string(MIXER_NAME) + " 初始化失败（可忽略）: " + Mix_GetError());

    std::optional<std::filesystem::path> audio_dir;
    if (AssetPaths::assets_path) audio_dir = *AssetPaths::assets_path / "audio";

    std::optional<std::filesystem::path> music_file;
    if (audio_dir) {
        for (const char* candidate : {"bgm.ogg", "bgm.mp3", "background.ogg", "background.mp3"}) {
            if (AssetPaths::exists(*audio_dir / candidate)) {
                music_file = *audio_dir / candidate;
                break;
            }
        }
    }
    if (music_file) {
        music.reset(RegularFile::check(*music_file) ? Mix_LoadMUS(music_file->c_str()) : nullptr);
        bool playing = music && Mix_VolumeMusic(mixer_volume(music_volume)) >= 0 && mixer_open &&
                       Mix_PlayMusic(music.get(), -1) == 0;
        if (playing && !music_on) {
            Mix_PauseMusic();  // kept off: M resumes it
            add_log_message("背景音乐已加载（已暂停，按 M 继续）。");
        } else if (playing) {
            add_log_message("背景音乐已加载并播放。");
        } else {
            add_log_message(std::string("背景音乐加载失败: ") + Mix_GetError());
            music.reset();
        }
    } else {
        add_log_message("未找到背景音乐文件（assets/audio/bgm.*）");
    }

    const std::pair<const char*, const char*> effects[] = {
        {"draw", "draw.wav"}, {"play", "play.wav"}, {"victory", "victory.wav"}, {"shuffle", "shuffle.wav"}};
    for (const auto& [name, file] : effects) sfx[name] = nullptr;
    if (!audio_dir) return;
    for (const auto& [name, file] : effects) {
        std::filesystem::path path = *audio_dir / file;
        if (!AssetPaths::exists(path)) {
            add_log_message(std::string("未找到音效文件: ") + file + " (path: " + path.string() + ")");
            continue;
        }
        ChunkPtr chunk(RegularFile::check(path) ? Mix_LoadWAV(path.c_str()) : nullptr);
        if (!chunk) {
            add_log_message(std::string("加载音效 ") + file + " 失败: " + Mix_GetError());
            continue;
        }
        Mix_VolumeChunk(chunk.get(), mixer_volume(sfx_volume));
        sfx[name] = std::move(chunk);
        add_log_message(std::string("音效已加载: ") + file);
    }
}

void Kestrava::play_sfx(const std::string& name) {
    if (sfx.empty()) return;
    auto entry = sfx.find(name);
    if (entry == sfx.end() || !entry->second) return;
    Mix_PlayChannel(-1, entry->second.get(), 0);  // no free channel: the effect is skipped
}

void Kestrava::toggle_music() {
    if (!mixer_open) return;
    const bool was_playing = Mix_PlayingMusic() && !Mix_PausedMusic();
    // The player's choice flips even when no music could be loaded: it is kept for the next start.
    music_on = music ? !was_playing : !music_on;
    if (was_playing) {
        Mix_PauseMusic();
        add_log_message("背景音乐已暂停");
    } else {
        Mix_ResumeMusic();
        add_log_message("背景音乐已继续");
    }
}

void Kestrava::set_music_volume(double vol) {
    music_volume = limit_volume(vol);
    if (!mixer_open) return;
    Mix_VolumeMusic(mixer_volume(music_volume));
    add_log_message("背景音乐音量设为 " + two_decimals(music_volume));
}

void Kestrava::set_sfx_volume(double vol) {
    sfx_volume = limit_volume(vol);
    for (auto& [name, chunk] : sfx) {
        if (chunk) Mix_VolumeChunk(chunk.get(), mixer_volume(sfx_volume));
    }
    add_log_message("音效音量设为 " + two_decimals(sfx_volume));
}
