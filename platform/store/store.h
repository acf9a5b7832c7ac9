#pragma once
// The whole public interface of the document store.
#include "platform/store/database.h"
#include "platform/store/field_path.h"
#include "platform/store/reference.h"
#include "platform/store/snapshot.h"
#include "platform/store/store_exception.h"
#include "platform/store/transaction.h"
#include "platform/store/types.h"
#include "platform/store/value.h"
#include "platform/store/write_batch.h"
