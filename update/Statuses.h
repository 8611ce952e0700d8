#pragma once

// The update's statuses: what the file layer's and the signature check's results mean for
// the update, whether an image is done with, and the line each status gives support.

#include "platform/FileSystem.h"
#include "platform/Signature.h"
#include "update/PriorityUpdate.h"

// What a copy of the launcher's download over the installed launcher made of the update.
UpdateStatus LauncherStatusOf(const FileResult& copy);
// What the publisher check made of it.
UpdateStatus LauncherStatusOf(const PublisherResult& publisher);
// What a copy of an image's download over the image in place made of the image.
ImageStatus ImageStatusOf(const FileResult& copy);

// Whether an image of this status is done with, as ImageStatus says; any other leaves the
// update pending.
bool IsDoneWith(ImageStatus status);

// Sends support one line for the run, then, where a launcher is in place, one per image.
void LogUpdate(const UpdateResult& result);
