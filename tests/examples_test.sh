#!/bin/bash
# The short examples do what they say, in both languages, as DCMTK sees it.
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"

build=$1
sample=/usr/lib/python3/dist-packages/pydicom/data/test_files/CT_small.dcm
patient_id=1CT1
lossless_jpeg=1.2.840.10008.1.2.4.70
loopback=127.0.0.1
export TCP_NODELAY=1

# enter <name>: an empty folder, which goes with the Wine prefix
enter() {
    say "$1"
    mkdir "$HALVANE_RUN/$1"
    cd "$HALVANE_RUN/$1"
}

# run_exe and run_vbs <example> [arguments]. Wine's cscript succeeds whatever the script does.
run_exe() { "$WINE" "$build/$1.exe" "${@:2}"; }
run_vbs() { "$WINE" cscript //nologo "Z:$root/examples/$1.vbs" "${@:2}"; }

# Drawn below Linux's range for outgoing connections, which the system's own choice would share with other tests.
free_port() {
    python3 - <<'END'
import random, socket
for _ in range(100):
    port = random.randint(20000, 32767)
    with socket.socket() as probe:
        try:
            probe.bind(("127.0.0.1", port))
        except OSError:
            continue
    print(port)
    break
else:
    raise SystemExit("no free port")
END
}

# await_echo <port> <AE title>
await_echo() {
    for _ in {1..600}; do
        echoscu -aec "$2" $loopback "$1" 2>/dev/null && return
        sleep 0.1
    done
    fail "nobody answers on port $1"
}

pixels() {
    dcmj2pnm --write-16-bit-pnm "$1" | cksum
}

expect_sample() {
    [[ $# == 1 && -f $1 && $(pixels "$1") == "$(pixels $sample)" ]] || fail "expected the sample's pixels in: $*"
}

start_archive() {
    enter archive
    archive_port=$(free_port)
    receive_port=$(free_port)
    cat >archive.cfg <<END
MaxPDUSize = 16384
MaxAssociations = 16
HostTable BEGIN
receiver = (RECEIVER, $loopback, $receive_port)
HostTable END
VendorTable BEGIN
VendorTable END
AETable BEGIN
ARCHIVE $PWD RW (10, 1024mb) ANY
AETable END
END
    dcmqridx "$PWD" $sample
    dcmqrscp -c archive.cfg "$archive_port" &
    await_echo "$archive_port" ARCHIVE
}

check_convert_file() {
    enter "convert_file.$1"
    "run_$1" convert_file Z:$sample converted.dcm $lossless_jpeg
    [[ $(dcmdump -Un +P TransferSyntaxUID converted.dcm) == *"[$lossless_jpeg]"* ]] || fail "the syntax is wrong"
    expect_sample converted.dcm
}

check_export_picture() {
    enter "export_picture.$1"
    "run_$1" export_picture Z:$sample ours.bmp 40 400
    dcmj2pnm --set-window 40 400 --write-8-bit-bmp $sample theirs.bmp
    # Both end in 128 x 128 grey levels, which may be rounded differently.
    python3 - <<'END' || fail "the picture differs from DCMTK's"
ours, theirs = (open(name, "rb").read()[-128 * 128:] for name in ("ours.bmp", "theirs.bmp"))
assert all(abs(a - b) <= 1 for a, b in zip(ours, theirs, strict=True))
END
}

check_retrieve() {
    enter "retrieve.$1"
    "run_$1" retrieve $loopback "$archive_port" ARCHIVE $patient_id
    expect_sample ./*.dcm
}

check_retrieve_move() {
    enter retrieve_move.vbs
    run_vbs retrieve_move $loopback "$archive_port" ARCHIVE $patient_id RECEIVER "$receive_port"
    expect_sample ./*.dcm
}

# Whether Wine's script host joins an object's events to a script's subroutines, which it has not done so far.
joins_events() {
    cat >probe.vbs <<'END'
WScript.CreateObject "HalvaneVesk.DicomServer", "Server_"
WScript.Echo "joined"
END
    [[ $("$WINE" cscript //nologo probe.vbs) == *joined* ]]
}

check_store_server() {
    local port
    enter "store_server.$1"
    if [[ $1 == vbs ]]; then
        [[ $(run_vbs store_server) == *usage:* ]] || fail "store_server.vbs did not run"
        joins_events || {
            say "Wine's script host cannot give a script the events of an object: store_server.vbs is not run further"
            return
        }
    fi
    port=$(free_port)
    # Wine itself, not a function that runs it, so that the exit trap ends it.
    if [[ $1 == exe ]]; then
        "$WINE" "$build/store_server.exe" $loopback "$port" &
    else
        "$WINE" cscript //nologo "Z:$root/examples/store_server.vbs" $loopback "$port" &
    fi
    await_echo "$port" STORE
    storescu $loopback "$port" $sample
    expect_sample ./*.dcm

    # Without its folder it cannot save, and the sender has to hear of that.
    cd ..
    rm -r "store_server.$1"
    [[ $(storescu -v $loopback "$port" $sample 2>&1) == *OutOfResources* ]] || fail "a lost image was not refused"
}

# The demo measures what each image it receives allows: a colour image has no single value to a pixel.
check_demo() {
    local samples output
    enter demo
    samples=$(dirname $sample)
    output=$(run_exe demo --screenshot screenshot.png Z:$sample "Z:$samples/SC_rgb_rle.dcm" \
        "Z:$samples/SC_ybr_full_422_uncompressed.dcm") || fail "the demo failed: $output"
    [[ $(grep -c '^Received ' <<<"$output") == 3 && -s screenshot.png ]] ||
        fail "the demo did not show every image: $output"
}

trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
register_module
[[ $(run_vbs hello) == *"Invalid New type requested"* ]] || fail "hello.vbs did not run to its end"
check_demo
start_archive
for language in exe vbs; do
    check_convert_file $language
    check_export_picture $language
    check_retrieve $language
    check_store_server $language
done
check_retrieve_move
