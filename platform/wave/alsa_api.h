#pragma once

// ALSA's library as the sound devices and mixers call it: loaded the first time a device list,
// a device or a mixer is asked for, not linked, so that a program's start does not map it.
// Every call goes through alsa(); whatever starts a use asks alsaLoaded() first and reports
// its reason.

#include <QString>

#include <alsa/asoundlib.h>

#include <alloca.h>
#include <cstring>

namespace kivo {

// The functions called, by their names without "snd_".
#define KIVO_ALSA_FUNCTIONS(X) \
    X(card_next) \
    X(config_get_string) \
    X(config_iterator_end) \
    X(config_iterator_entry) \
    X(config_iterator_first) \
    X(config_iterator_next) \
    X(config_search) \
    X(config_unref) \
    X(config_update_ref) \
    X(ctl_card_info) \
    X(ctl_card_info_get_id) \
    X(ctl_close) \
    X(ctl_open) \
    X(device_name_free_hint) \
    X(device_name_get_hint) \
    X(device_name_hint) \
    X(dlclose) \
    X(dlopen) \
    X(lib_error_set_handler) \
    X(mixer_attach) \
    X(mixer_close) \
    X(mixer_elem_next) \
    X(mixer_first_elem) \
    X(mixer_handle_events) \
    X(mixer_load) \
    X(mixer_open) \
    X(mixer_selem_get_capture_switch) \
    X(mixer_selem_get_capture_volume) \
    X(mixer_selem_get_capture_volume_range) \
    X(mixer_selem_get_enum_item) \
    X(mixer_selem_get_enum_item_name) \
    X(mixer_selem_get_enum_items) \
    X(mixer_selem_get_name) \
    X(mixer_selem_get_playback_switch) \
    X(mixer_selem_get_playback_volume) \
    X(mixer_selem_get_playback_volume_range) \
    X(mixer_selem_has_capture_channel) \
    X(mixer_selem_has_capture_switch) \
    X(mixer_selem_has_capture_volume) \
    X(mixer_selem_has_playback_switch) \
    X(mixer_selem_has_playback_volume) \
    X(mixer_selem_is_active) \
    X(mixer_selem_is_enum_capture) \
    X(mixer_selem_is_enumerated) \
    X(mixer_selem_register) \
    X(mixer_selem_set_capture_switch_all) \
    X(mixer_selem_set_capture_volume_all) \
    X(mixer_selem_set_enum_item) \
    X(mixer_selem_set_playback_switch_all) \
    X(mixer_selem_set_playback_volume_all) \
    X(pcm_close) \
    X(pcm_delay) \
    X(pcm_drop) \
    X(pcm_hw_params) \
    X(pcm_hw_params_any) \
    X(pcm_hw_params_get_buffer_size) \
    X(pcm_hw_params_get_period_size) \
    X(pcm_hw_params_set_access) \
    X(pcm_hw_params_set_buffer_time_near) \
    X(pcm_hw_params_set_channels) \
    X(pcm_hw_params_set_format) \
    X(pcm_hw_params_set_period_time_near) \
    X(pcm_hw_params_set_rate) \
    X(pcm_open) \
    X(pcm_prepare) \
    X(pcm_readi) \
    X(pcm_recover) \
    X(pcm_start) \
    X(pcm_state) \
    X(pcm_sw_params) \
    X(pcm_sw_params_current) \
    X(pcm_sw_params_set_avail_min) \
    X(pcm_sw_params_set_start_threshold) \
    X(pcm_wait) \
    X(pcm_writei) \
    X(strerror) \
    X(pcm_hw_params_sizeof) \
    X(pcm_sw_params_sizeof) \
    X(ctl_card_info_sizeof)

struct AlsaApi {
#define KIVO_ALSA_MEMBER(name) decltype(&::snd_##name) name = nullptr;
    KIVO_ALSA_FUNCTIONS(KIVO_ALSA_MEMBER)
#undef KIVO_ALSA_MEMBER
    // Why the library could not be loaded (one sentence naming it); empty when it was.
    QString error;
};

// The library's functions, loaded on the first call; all null when it could not be loaded.
const AlsaApi& alsa();

// Whether the library is there; false with the reason in `why`.
bool alsaLoaded(QString* why = nullptr);

} // namespace kivo

// ALSA's snd_<type>_alloca(&ptr) through the loaded library: a zeroed <type> on the stack.
#define KIVO_ALSA_ALLOCA(ptr, type)                                                                 \
    do {                                                                                           \
        *(ptr) = static_cast<snd_##type##_t*>(alloca(::kivo::alsa().type##_sizeof()));            \
        std::memset(*(ptr), 0, ::kivo::alsa().type##_sizeof());                                   \
    } while (0)
