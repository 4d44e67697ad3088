#pragma once
// What the bodies of music sections share: the section header they belong to.

#include "MusicRecord.h"

class ListContainerHeader;

class SectionBody : public MusicRecord {
public:
  explicit SectionBody(const std::shared_ptr<ListContainerHeader>& header) : _header(header) {}

protected:
  // The section this body belongs to; NilObjectException once it is gone.
  std::shared_ptr<ListContainerHeader> Header() const;

private:
  // The section owns its body; the way back must not keep the pair alive.
  std::weak_ptr<ListContainerHeader> _header;
};
