#!/bin/bash
# Makes the WAV files the tests read: files sox writes in every encoding it knows, and odd and
# broken files made from them by changing bytes where the RIFF format puts its fields.
#
#   make_wav_fixtures.sh <folder>
#
# Offsets below are those of a file sox writes for 16-bit PCM, mono or stereo: "RIFF" 0, its
# size 4, "WAVE" 8, "fmt " 12, its size 16, the format 20..35 (tag 20, channels 22, rate 24,
# bytes per second 28, block alignment 32, bits 34), "data" 36, its size 40, samples from 44.
set -euo pipefail

out="$1"
mkdir -p "$out"
cd "$out"

tone() { sox -n "$@" synth 0.5 sine 1000 vol 0.5; }

# Plays: what sox writes in each encoding.
tone -r 11025 -c 1 -b 16 -e signed-integer pcm16-mono-11025.wav
tone -r 8000 -c 1 -b 8 -e unsigned-integer pcm8-mono-8000.wav
tone -r 44100 -c 2 -b 16 -e signed-integer pcm16-stereo-44100.wav
tone -r 22050 -c 1 -b 24 -e signed-integer pcm24-mono-22050.wav
tone -r 11025 -c 1 -b 32 -e floating-point float32-mono-11025.wav
tone -r 11025 -c 1 -e a-law alaw-mono-11025.wav
tone -r 11025 -c 1 -e u-law ulaw-mono-11025.wav
tone -r 11025 -c 1 -e ima-adpcm ima-mono-11025.wav
tone -r 22050 -c 2 -e ima-adpcm ima-stereo-22050.wav
tone -r 11025 -c 1 -e ms-adpcm msadpcm-mono-11025.wav
tone -r 44100 -c 1 -e ms-adpcm msadpcm-mono-44100.wav # blocks of 1024 bytes, more than a read
tone -r 8000 -c 1 -e gsm-full-rate gsm-mono-8000.wav

# Little-endian numbers as bytes, and bytes put at an offset.
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
put() { # file offset command...: what the command prints goes at the offset
    local file="$1" at="$2"
    shift 2
    "$@" | dd of="$file" bs=1 seek="$at" conv=notrunc status=none
}
derive() { cp pcm16-mono-11025.wav "$1"; }
size() { stat -c %s "$1"; }

# Plays: a chunk of odd size (with its pad byte) between the format and the data.
head -c 36 pcm16-mono-11025.wav > junk-before-data.wav
printf 'JUNK\x03\x00\x00\x00abc\x00' >> junk-before-data.wav
tail -c +37 pcm16-mono-11025.wav >> junk-before-data.wav
put junk-before-data.wav 4 le32 $(($(size junk-before-data.wav) - 8))

# Plays: 8-bit audio of an odd number of samples, its data chunk padded.
sox -r 8000 -n -c 1 -b 8 -e unsigned-integer odd-data-8bit.wav synth 801s sine 1000 vol 0.5

# Plays: a RIFF size larger than the file (a recording that was cut off after the data).
derive riff-size-beyond-file.wav
put riff-size-beyond-file.wav 4 le32 100000000

# Refused: not a RIFF file at all; big-endian RIFX.
printf 'This is not a wave file, only text that is long enough to look at.\n' > not-riff.wav
derive rifx.wav
put rifx.wav 0 printf RIFX

# Refused: no "fmt " chunk.
derive no-fmt.wav
put no-fmt.wav 12 printf 'fmx '

# Refused: a "fmt " chunk larger than the largest format (60 bytes), and one too short (14).
{
    printf 'RIFF'; le32 $((4 + 8 + 60 + 8 + 4)); printf 'WAVE'
    printf 'fmt '; le32 60
    le16 1; le16 1; le32 11025; le32 22050; le16 2; le16 16; le16 42
    head -c 42 /dev/zero
    printf 'data'; le32 4; printf '\x01\x00\x02\x00'
} > fmt-too-large.wav
derive fmt-too-short.wav
put fmt-too-short.wav 16 le32 14

# Refused: no "data" chunk after the format; a data chunk of 0 bytes.
derive no-data.wav
put no-data.wav 36 printf dota
head -c 44 pcm16-mono-11025.wav > empty-data.wav
put empty-data.wav 40 le32 0
put empty-data.wav 4 le32 36

# Refused: format fields that describe no audio.
derive zero-block-align.wav;  put zero-block-align.wav 32 le16 0
derive zero-bytes-per-sec.wav; put zero-bytes-per-sec.wav 28 le32 0
derive zero-channels.wav;     put zero-channels.wav 22 le16 0
derive rate-zero.wav;         put rate-zero.wav 24 le32 0
derive rate-too-high.wav;     put rate-too-high.wav 24 le32 500000
derive pcm-block-mismatch.wav; put pcm-block-mismatch.wav 32 le16 3

# Refused: a data chunk longer than the file (the file cut short).
head -c 3000 pcm16-mono-11025.wav > data-past-end.wav

# Refused by the codecs: format tags nothing reads (0x42, and one no codec has).
derive tag-0x42.wav;   put tag-0x42.wav 20 le16 66
derive tag-unknown.wav; put tag-unknown.wav 20 le16 4660

touch stamp
