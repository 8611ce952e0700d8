#!/bin/sh
# The disk-full test's product folder: a 1 MiB file system of its own, whose "Download"
# folder is a roomier one, as a downloader's disk would be.
#   small-volume.sh mount DIR     mounts them (after clearing any left by a killed run)
#   small-volume.sh unmount DIR   unmounts them and removes DIR
# Mounting needs root (or CAP_SYS_ADMIN); where it is refused this says so and succeeds,
# and the test skips with its reason.
dir=${2:?usage: $0 mount|unmount DIR}
unmount() {
    for point in "$dir/Download" "$dir"; do
        if mountpoint -q "$point" 2>/dev/null; then
            umount "$point" 2>/dev/null || umount -l "$point"
        fi
    done
    rm -rf "$dir"
}
case $1 in
mount)
    unmount
    mkdir -p "$dir" || exit 1
    if ! mount -t tmpfs -o size=1m,mode=0755 verif-small "$dir"; then
        echo "small-volume: cannot mount a tmpfs at $dir; the disk-full test will skip"
        exit 0
    fi
    mkdir "$dir/Download"
    if ! mount -t tmpfs -o size=4m,mode=0755 verif-download "$dir/Download"; then
        echo "small-volume: cannot mount a tmpfs at $dir/Download; the disk-full test will skip"
        unmount
        exit 0
    fi
    echo "small-volume: 1 MiB at $dir, 4 MiB at $dir/Download"
    ;;
unmount)
    unmount
    ;;
*)
    echo "usage: $0 mount|unmount DIR" >&2
    exit 2
    ;;
esac
