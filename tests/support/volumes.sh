# Sourced by the fixtures that mount a product folder on a tmpfs of its own, with its
# "Download" folder on another: $dir is the product folder, $fixture names the fixture in
# what it prints. Mounting needs root (or CAP_SYS_ADMIN); where it is refused, the fixture
# says so, clears what it made and succeeds, and its test skips with its reason.

# unmount_volumes: unmounts both volumes, whichever are mounted, and removes $dir.
unmount_volumes() {
    for point in "$dir/Download" "$dir"; do
        if mountpoint -q "$point" 2>/dev/null; then
            umount "$point" 2>/dev/null || umount -l "$point"
        fi
    done
    rm -rf "$dir"
}

# mount_volume SIZE NAME POINT: a tmpfs of SIZE at POINT; false, once everything is cleared,
# when mounting is refused.
mount_volume() {
    if mount -t tmpfs -o "size=$1,mode=0755" "$2" "$3"; then
        return 0
    fi
    echo "$fixture: cannot mount a tmpfs at $3; the test will skip"
    unmount_volumes
    return 1
}

# volumes_usage: the fixture's usage, for a first argument it does not know.
volumes_usage() {
    echo "usage: $fixture.sh mount|unmount DIR" >&2
    exit 2
}
