#!/usr/bin/env bash
# Writes the seeds of every fuzz target into fuzz/corpus/<target>: the files our writers and
# the tests' fixture writers make (kivo_fuzz_seeds), the tests' fixture files, the WAV files of
# the codec tests' fixture script, CABs made with gcab, a slice of the shipped places file,
# and hand-made SNTP answers, remote frames, update lists and DA3 files as the tests build them.
# Run once after a change of a format; the seeds and what fuzzing adds stay in the tree.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/fuzz"
corpus="$root/fuzz/corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" -j4 --target kivo_fuzz_seeds
ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/bin/kivo_fuzz_seeds" "$corpus"

mkdir -p "$corpus"/{bulletins,wave_file,cab_archive,places_file,sntp_packet,remote_frames,update_list,da3_file}

cp "$root"/netcompanion/report/tests/fixtures/* "$corpus/bulletins/"

# The codec tests' WAV files, good and broken, as their script makes them.
bash "$root/audio/codec/tests/make_wav_fixtures.sh" "$work/wav" >/dev/null 2>&1
find "$work/wav" -name '*.wav' -size -64k -exec cp {} "$corpus/wave_file/" \;

# CABs holding the member the target asks for, stored and compressed.
printf 'kivo4 update member\n%.0s' {1..40} >"$work/kivo4.txt"
(cd "$work" && gcab -c stored.cab kivo4.txt && gcab -cz mszip.cab kivo4.txt)
cp "$work/stored.cab" "$work/mszip.cab" "$corpus/cab_archive/"

# The first places of the shipped list (84 bytes each).
head -c $((84 * 40)) "$root/data/locations.k20" >"$corpus/places_file/forty.k20"
head -c 84 "$root/data/locations.k20" >"$corpus/places_file/one.k20"

python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]

def put(target, name, data):
    with open(os.path.join(corpus, target, name), "wb") as f:
        f.write(data)

# SNTP: a good version-4 server answer, a kiss-of-death and a leap alarm.
def sntp(lvm, stratum, origin=(0xE9000000, 1), times=(0xE9000001, 0x8000)):
    return struct.pack(">BB22xIIIIII", lvm, stratum, *origin, *times, *times)
put("sntp_packet", "answer", sntp(0x24, 2))
put("sntp_packet", "kiss", sntp(0x24, 0))
put("sntp_packet", "alarm", sntp(0xE4, 2))
put("sntp_packet", "extension", sntp(0x1C, 1) + b"\x01" + bytes(19))

# Remote frames: a greeting, a login, calls, a reply and events, each with its length.
def frame(payload):
    return struct.pack("<I", len(payload)) + payload
def values(*vals):
    out = bytes([len(vals)])
    for v in vals:
        if isinstance(v, int):
            out += b"\x01" + struct.pack("<i", v)
        elif isinstance(v, str):
            b = v.encode()
            out += b"\x02" + struct.pack("<I", len(b)) + b
        else:
            out += b"\x03" + struct.pack("<I", len(v)) + v
    return out
hello = b"\x01" + b"KIVO4RS1" + b"\x01\x01" + struct.pack("<I", 16) + bytes(range(16)) + struct.pack("<i", 100000) + bytes(32)
login = b"\x02" + bytes(32) + struct.pack("<I", 32) + bytes(32)
answer = b"\x03\x01\x02" + struct.pack("<I", 32) + bytes(32)
call_inquire = b"\x04" + struct.pack("<I", 1) + b"\x01\x05" + values(b"client", 1)
call_setfreq = b"\x04" + struct.pack("<I", 2) + b"\x02\x08" + values(7100000)
reply_getfreq = b"\x05" + struct.pack("<I", 0x0207) + struct.pack("<i", 0) + values(7100000)
event_message = b"\x06\x01\x03" + values(0, "Connected")
event_audio = b"\x06\x02\x01" + values(bytes(64), 64)
heartbeat = b"\x07"
put("remote_frames", "client_session", b"".join(frame(p) for p in (hello, answer, reply_getfreq, event_message, event_audio, heartbeat)))
put("remote_frames", "server_session", b"".join(frame(p) for p in (login, call_inquire, call_setfreq, heartbeat, b"\x08\x00")))

# Update lists as the updater's tests write them.
lst = (b"[Ident]\nTime Of Update=20261214\n\n[Files]\nkivo4=4.0.1.0\ndrivers\\kivo_r8ab.so=4.0.0.7\n"
       b"kivo4update=4.0.1.0\nBEACONS1.CSV=1497849856\n[Cabs]\nkivo4=k4main.cab\ndrivers\\kivo_r8ab.so=drivers.cab\n"
       b"[Registration]\nkivo4=True\nkivo4update=true\n[SHA256]\n"
       b"kivo4=BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD\n"
       b"[CAB SHA256]\nk4main.cab=e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n")
put("update_list", "list.txt", lst)
put("update_list", "list_crlf_bom.txt", b"\xef\xbb\xbf" + lst.replace(b"\n", b"\r\n"))

# DA3: the head's count and stations at their offsets (20 + k * 412), cut after the
# stations so that the file stays small (the reader holds the count to what is there).
def short(b, at, cap, text):
    n = min(len(text), cap)
    b[at] = n
    b[at + 1:at + 1 + n] = text[:n]
def station(b, k, name):
    r = 20 + k * 412
    short(b, r + 0, 4, b"BC"); short(b, r + 5, 20, b"Sweden"); short(b, r + 26, 31, name)
    short(b, r + 58, 9, b"English"); short(b, r + 68, 27, b"H\xf6rby")
    struct.pack_into("<iiii", b, r + 96, 56, 13, 500000, 240)
    struct.pack_into("<i", b, r + 116, 9580000)
    b[r + 120] = 1
    struct.pack_into("<dd", b, r + 124, 46000.0 + 9.5 / 24, 46000.0 + 10.75 / 24)
    b[r + 140] = 0x15; b[r + 153] = 4
    short(b, r + 154, 255, b"Relay")
b = bytearray(20 + 4 * 412)
struct.pack_into("<i", b, 0, 3)
for k in range(1, 4):
    station(b, k, b"Radio %d" % k)
put("da3_file", "three_cut.DA3", bytes(b))
struct.pack_into("<i", b, 0, 1000)
put("da3_file", "count_past_end.DA3", bytes(b))
PY
echo "seeds written to $corpus"
