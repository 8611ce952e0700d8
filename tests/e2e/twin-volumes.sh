#!/bin/sh
# A product folder on a file system of its own, whose "Download" folder is another one, as
# a user may mount a drive there. Files of two such volumes have the same identity under
# Wine (serial 0, the inode): each volume's first file is its inode 2, and so on. This lays
# the files out in an order that makes the installed launcher and its download one identity,
# and so an image and its download:
#   twin-volumes.sh mount DIR     mounts them (after clearing any left by a killed run)
#   twin-volumes.sh unmount DIR   unmounts them and removes DIR
dir=${2:?usage: $0 mount|unmount DIR}
images=htdocs/_tableaudebord/images
fixture=twin-volumes
. "$(dirname "$0")/../support/volumes.sh"
case $1 in
mount)
    unmount_volumes
    mkdir -p "$dir" || exit 1
    mount_volume 16m verif-product "$dir" || exit 0
    # lanceur.exe, then three folders and an image, then Download.
    : >"$dir/lanceur.exe"
    mkdir -p "$dir/$images"
    : >"$dir/$images/vantorelle_fond1.jpg"
    mkdir "$dir/Download"
    mount_volume 16m verif-download "$dir/Download" || exit 0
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
    unmount_volumes
    ;;
*)
    volumes_usage
    ;;
esac
