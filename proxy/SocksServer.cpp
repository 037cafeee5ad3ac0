// scratch stub for testing the service host only
#include "SocksServer.h"
#include "FerrolinkError.h"
#include "untLogger.h"
#include <asio.hpp>
#include <thread>
class TSocksServer::TImpl { public:
  asio::io_context io; std::unique_ptr<asio::ip::tcp::acceptor> acc; std::thread th; std::uint16_t port=0; bool active=false;
  std::vector<std::shared_ptr<asio::ip::tcp::socket>> socks;
  void Accept(){ acc->async_accept([this](asio::error_code ec, asio::ip::tcp::socket s){ if(ec) return; PostLog("KKT connected: x"); socks.push_back(std::make_shared<asio::ip::tcp::socket>(std::move(s))); Accept();}); }
};
TSocksServer::TSocksServer():FImpl(std::make_unique<TImpl>()){}
TSocksServer::~TSocksServer(){SetActive(false);}
std::uint16_t TSocksServer::DefaultPort() const {return FImpl->port;}
void TSocksServer::SetDefaultPort(std::uint16_t p){FImpl->port=p;}
void TSocksServer::SetAdmission(TClientAdmission){}
bool TSocksServer::Active() const {return FImpl->active;}
std::uint16_t TSocksServer::ListeningPort() const {return FImpl->acc? FImpl->acc->local_endpoint().port():0;}
void TSocksServer::SetActive(bool a){
  if(a==FImpl->active) return;
  if(a){ try{ FImpl->acc=std::make_unique<asio::ip::tcp::acceptor>(FImpl->io, asio::ip::tcp::endpoint(asio::ip::tcp::v4(),FImpl->port)); } catch(const std::exception& e){ throw EFerrolinkError(e.what()); }
    FImpl->Accept(); FImpl->th=std::thread([this]{FImpl->io.run();}); FImpl->active=true; }
  else { FImpl->io.stop(); FImpl->th.join(); FImpl->socks.clear(); FImpl->acc.reset(); FImpl->active=false; }
}
