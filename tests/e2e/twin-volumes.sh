#!/bin/sh
# A product folder on a file system of its own, whose "Download" folder is another one, as
# a user may mount a drive there. Files of two such volumes have the same identity under
# Wine (serial 0, the inode): each volume's first file is its inode 2, and so on. This lays
# the files out in an order that makes the installed launcher and its download one identity,
# and so an image and its download:
#   twin-volumes.sh mount DIR     mounts them (after clearing any left by a killed run)
#   twin-volumes.sh unmount DIR   unmounts them and removes DIR
# Mounting needs root (or CAP_SYS_ADMIN); where it is refused this says so and succeeds,
# and the test skips with its reason.
dir=${2:?usage: $0 mount|unmount DIR}
images=htdocs/_tableaudebord/images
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
    if ! mount -t tmpfs -o size=16m,mode=0755 verif-product "$dir"; then
        echo "twin-volumes: cannot mount a tmpfs at $dir; the test will skip"
        exit 0
    fi
    # lanceur.exe, then three folders and an image, then Download.
    : >"$dir/lanceur.exe"
    mkdir -p "$dir/$images"
    : >"$dir/$images/vantorelle_fond1.jpg"
    mkdir "$dir/Download"
    if ! mount -t tmpfs -o size=16m,mode=0755 verif-download "$dir/Download"; then
        echo "twin-volumes: cannot mount a tmpfs at $dir/Download; the test will skip"
        unmount
        exit 0
    fi
    # lanceur.exe, then three files that hold the place of the folders, then the image.
    : >"$dir/Download/lanceur.exe"
    for filler in 1 2 3; do
        : >"$dir/Download/filler$filler"
    done
    : >"$dir/Download/vantorelle_fond1.jpg"
    rm "$dir/Download/filler1" "$dir/Download/filler2" "$dir/Download/filler3"
    stat -c 'twin-volumes: %n on device %d, inode %i' "$dir/lanceur.exe" \
        "$dir/Download/lanceur.exe" "$dir/$images/vantorelle_fond1.jpg" \
        "$dir/Download/vantorelle_fond1.jpg"
    ;;
unmount)
    unmount
    ;;
*)
    echo "usage: $0 mount|unmount DIR" >&2
    exit 2
    ;;
esac
